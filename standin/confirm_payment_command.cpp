#include "account_billing.hpp"

#include <libsoup/soup.h>

#include <cstdio>

namespace quillhaven::standin {

int runConfirmPaymentCommand(int argc, char** argv) {
    // GLib writes the options through these pointers, so the types must match the entries: gint
    // for ARG_INT, gint64 for ARG_INT64. An option that is not given leaves its default in place.
    gint port = 8787;
    gint64 id = 0;
    const GOptionEntry entries[] = {
        {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port of the running stand-in (default 8787)", "N"},
        {"id", 0, 0, G_OPTION_ARG_INT64, &id, "Id of the mobile-money request (default: the newest pending one)", "ID"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContext* context = g_option_context_new("- complete a pending mobile-money payment on a running stand-in");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError* error = nullptr;
    const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
    g_option_context_free(context);
    if (!parsed) {
        std::fprintf(stderr, "quillhaven-standin confirm-payment: %s\n", error->message);
        g_clear_error(&error);
        return 2;
    }

    Json body = Json::object();
    // Without a positive id the body stays an empty object, and the server picks the newest
    // pending request.
    if (id > 0) body["id"] = id;
    const std::string payload = jsonText(body);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/__standin/confirm-payment";
    SoupSession* session = soup_session_new();
    SoupMessage* message = soup_message_new("POST", url.c_str());
    // g_bytes_new copies the payload and the message takes its own reference, so this one can be
    // dropped straight after it is set.
    GBytes* requestBody = g_bytes_new(payload.data(), payload.size());
    soup_message_set_request_body_from_bytes(message, "application/json", requestBody);
    g_bytes_unref(requestBody);
    int status = 0;
    GBytes* answer = soup_session_send_and_read(session, message, nullptr, &error);
    if (!answer) {
        std::fprintf(stderr, "quillhaven-standin confirm-payment: %s\n", error->message);
        g_clear_error(&error);
        status = 1;
    } else {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
        // Parsing with exceptions off turns a body that is not JSON into a discarded value. That
        // fails is_object() below, so it is reported as a refusal with an empty reason.
        const Json reply = Json::parse(std::string(data ? data : "", size), nullptr, false);
        const unsigned code = soup_message_get_status(message);
        // Success needs both a 2xx status and the success flag in the body.
        if (code >= 200 && code < 300 && reply.is_object() && reply.value("success", false)) {
            std::printf("paid mobile-money request %lld; balance %lld TZS\n",
                        static_cast<long long>(reply["data"].value("id", int64_t{0})),
                        static_cast<long long>(reply["data"].value("balance_tzs", int64_t{0})));
        } else {
            const std::string why = reply.is_object() ? reply.value("message", std::string()) : std::string();
            std::fprintf(stderr, "quillhaven-standin confirm-payment: refused (%u) %s\n", code, why.c_str());
            status = 1;
        }
        g_bytes_unref(answer);
    }
    g_object_unref(message);
    g_object_unref(session);
    return status;
}

}  // namespace quillhaven::standin
