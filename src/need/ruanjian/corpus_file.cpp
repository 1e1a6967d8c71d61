#include "need/ruanjian/corpus_file.h"

#include "text/utf8.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <system_error>

namespace need::ruanjian {
namespace {

constexpr std::array<unsigned char, 3> kHead = {0x80, 0x03, 0x58};
constexpr std::array<unsigned char, 3> kTail = {0x71, 0x00, 0x2E};

template <std::size_t N>
bool matches(const char* bytes, const std::array<unsigned char, N>& fixed) {
    for (std::size_t i = 0; i < N; ++i)
        if (static_cast<unsigned char>(bytes[i]) != fixed[i]) return false;
    return true;
}

}  // namespace

std::string load_variavle(const std::filesystem::path& filename) {
    const std::string name = filename.string();
    std::ifstream in(filename, std::ios::binary);
    if (!in) throw CorpusFileError("cannot open " + name);

    char head[7];
    if (!in.read(head, sizeof head)) throw CorpusFileError(name + " is too short");
    if (!matches(head, kHead)) throw CorpusFileError(name + " does not begin as a corpus file");
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(head[3 + i]);

    // Check the length against what the file holds before making room for it.
    const std::streampos body = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streamoff available = in.tellg() - body;
    if (!in || available < static_cast<std::streamoff>(n) + 3) throw CorpusFileError(name + " is too short");
    in.seekg(body);

    std::string key_id(n, '\0');
    char tail[3];
    if (!in.read(key_id.data(), n) || !in.read(tail, sizeof tail)) throw CorpusFileError("cannot read " + name);
    if (!matches(tail, kTail)) throw CorpusFileError(name + " does not end as a corpus file");
    if (!text::is_valid_utf8(key_id)) throw CorpusFileError(name + " holds a key id that is not UTF-8");
    return key_id;
}

void write_corpus_file(const std::filesystem::path& filename, std::string_view key_id) {
    if (!text::is_valid_utf8(key_id)) throw CorpusFileError("the key id is not UTF-8");
    if (key_id.size() > std::numeric_limits<std::uint32_t>::max()) throw CorpusFileError("the key id is too long");
    const auto n = static_cast<std::uint32_t>(key_id.size());

    std::string bytes(kHead.begin(), kHead.end());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    bytes.append(key_id);
    bytes.append(kTail.begin(), kTail.end());

    // Written beside the file and moved over it, so a failed write never leaves a broken file
    // (the program cannot start without a readable one).
    std::filesystem::path temp = filename;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            throw CorpusFileError("cannot write " + temp.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, filename, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw CorpusFileError("cannot replace " + filename.string() + ": " + ec.message());
    }
}

}  // namespace need::ruanjian
