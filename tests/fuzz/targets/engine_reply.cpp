// A Tencent AI open platform reply body, decoded as the engine does and written back as text.
#include "need/private/ai_tencent.h"
#include "need/private/service_error.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const need::private_::AiTencentBase client("id", "key");
    try {
        const nlohmann::json reply =
            client._proccessResult(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)reply.dump();
    } catch (const need::private_::ServiceError&) {
    }
    return 0;
}
