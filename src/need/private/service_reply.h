// What the service clients share: one request with its failures made safe to show, and strict
// reading of the JSON that a service answers.
#pragma once

#include "need/private/service_error.h"
#include "platform/http.h"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace need::private_ {

// Sends requests to one service and picks its replies apart; every misfit is a ServiceError.
class ServiceReply {
public:
    explicit ServiceReply(std::string service) : service_(std::move(service)) {}

    // Sends the request (Ctrl+C passes through); a transport failure becomes a ServiceError
    // whose message has every one of `secrets` cut out, as the address may be quoted in it.
    platform::http::Response send(const platform::http::Request& request,
                                  std::initializer_list<std::string_view> secrets) const;
    // The body as JSON; fails when it is not JSON (invalid UTF-8 included).
    nlohmann::json parse(const std::string& body) const;
    // The member `name` of an object; fails when `value` is no object or lacks it.
    const nlohmann::json& member(const nlohmann::json& value, const char* name) const;
    // Element 0 of an array; fails when `value` is no array or is empty.
    const nlohmann::json& first(const nlohmann::json& value, const char* what) const;
    // The text of a JSON string; fails for any other type.
    const std::string& text(const nlohmann::json& value, const char* what) const;
    // Ends the call with a ServiceError about this service.
    [[noreturn]] void fail(const std::string& what) const;

private:
    std::string service_;
};

}  // namespace need::private_
