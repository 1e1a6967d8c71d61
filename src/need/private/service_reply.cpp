#include "need/private/service_reply.h"

#include "text/json.h"

namespace need::private_ {
namespace {

// Cuts every occurrence of `secret`, raw and in its query form, out of `message`.
void redact(std::string& message, std::string_view secret) {
    if (secret.empty()) return;
    for (const std::string& image : {std::string(secret), platform::http::form_encode(secret)}) {
        for (auto at = message.find(image); at != std::string::npos; at = message.find(image, at)) {
            message.replace(at, image.size(), "***");
            at += 3;
        }
    }
}

}  // namespace

platform::http::Response ServiceReply::send(const platform::http::Request& request,
                                            std::initializer_list<std::string_view> secrets) const {
    try {
        return platform::http::send(request);
    } catch (const platform::http::Error& e) {
        std::string message = e.what();
        for (std::string_view secret : secrets) redact(message, secret);
        fail("request failed: " + message);
    }
}

nlohmann::json ServiceReply::parse(const std::string& body) const {
    nlohmann::json value = text::parse_json(body, /*allow_exceptions=*/false);
    if (value.is_discarded()) fail("reply is not JSON");
    return value;
}

const nlohmann::json& ServiceReply::member(const nlohmann::json& value, const char* name) const {
    if (!value.is_object()) fail(std::string("no object where \"") + name + "\" was expected");
    const auto found = value.find(name);
    if (found == value.end()) fail(std::string("reply has no \"") + name + "\"");
    return *found;
}

const nlohmann::json& ServiceReply::first(const nlohmann::json& value, const char* what) const {
    if (!value.is_array()) fail(std::string(what) + " is not an array");
    if (value.empty()) fail(std::string(what) + " is empty");
    return value.front();
}

const std::string& ServiceReply::text(const nlohmann::json& value, const char* what) const {
    if (!value.is_string()) fail(std::string(what) + " is not text");
    return value.get_ref<const std::string&>();
}

void ServiceReply::fail(const std::string& what) const { throw ServiceError(service_ + ": " + what); }

}  // namespace need::private_
