#include "deliver_command.hpp"

#include "http.hpp"

#include <libsoup/soup.h>

#include <cstdio>
#include <string>

namespace quillhaven::standin {

int runDeliverCommand(int argc, char** argv) {
    // GLib writes the parsed options into these locals. Strings are allocated by the parser and
    // stay null when the option is absent, which is how the code below tells a missing option from
    // an empty one.
    gint port = 8787;
    gint64 addressId = 0;
    gchar* address = nullptr;
    gchar* from = nullptr;
    gchar* subject = nullptr;
    gchar* text = nullptr;
    gchar* html = nullptr;
    const GOptionEntry entries[] = {
        {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port of the running stand-in (default 8787)", "N"},
        {"address-id", 0, 0, G_OPTION_ARG_INT64, &addressId, "Id of the receiving address", "ID"},
        {"address", 0, 0, G_OPTION_ARG_STRING, &address, "Receiving address, e.g. sales@kilimacoffee.co.tz", "ADDRESS"},
        {"from", 0, 0, G_OPTION_ARG_STRING, &from, "Sender address", "FROM"},
        {"subject", 0, 0, G_OPTION_ARG_STRING, &subject, "Subject", "SUBJECT"},
        {"text", 0, 0, G_OPTION_ARG_STRING, &text, "Plain-text body", "TEXT"},
        {"html", 0, 0, G_OPTION_ARG_STRING, &html, "HTML body", "HTML"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
    };
    GOptionContext* context = g_option_context_new("- deliver a message to a running stand-in");
    g_option_context_add_main_entries(context, entries, nullptr);
    GError* error = nullptr;
    int status = 0;
    if (!g_option_context_parse(context, &argc, &argv, &error)) {
        std::fprintf(stderr, "quillhaven-standin deliver: %s\n", error->message);
        g_clear_error(&error);
        status = 2;
    } else if (addressId <= 0 && !address) {
        std::fprintf(stderr, "quillhaven-standin deliver: give --address-id or --address\n");
        status = 2;
    }
    g_option_context_free(context);

    if (status == 0) {
        Json body = {{"from_addr", from ? from : ""}, {"subject", subject ? subject : ""}};
        // The id wins when both are given. With no positive id, the check above guarantees that
        // address is not null here.
        if (addressId > 0) body["address_id"] = addressId;
        else body["address"] = address;
        // A body that was not given is left out of the JSON altogether, whereas a missing sender
        // or subject is sent as an empty string.
        if (text) body["text_body"] = text;
        if (html) body["html_body"] = html;
        const std::string payload = jsonText(body);
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/__standin/deliver";

        SoupSession* session = soup_session_new();
        SoupMessage* message = soup_message_new("POST", url.c_str());
        GBytes* requestBody = g_bytes_new(payload.data(), payload.size());
        soup_message_set_request_body_from_bytes(message, "application/json", requestBody);
        g_bytes_unref(requestBody);
        // Null means that no answer could be read. An HTTP error status still yields a body, so it
        // is judged by its code in the other branch.
        GBytes* answer = soup_session_send_and_read(session, message, nullptr, &error);
        if (!answer) {
            std::fprintf(stderr, "quillhaven-standin deliver: %s\n", error->message);
            g_clear_error(&error);
            status = 1;
        } else {
            gsize size = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
            // Parsing with exceptions off gives a discarded value for a body that is not JSON.
            // That is no object, so the reply counts as refused, with an empty reason.
            const Json reply = Json::parse(std::string(data ? data : "", size), nullptr, false);
            const unsigned code = soup_message_get_status(message);
            if (code >= 200 && code < 300 && reply.is_object() && reply.value("success", false)) {
                std::printf("delivered message %lld\n",
                            static_cast<long long>(reply["data"].value("id", int64_t{0})));
            } else {
                const std::string why = reply.is_object() ? reply.value("message", std::string()) : std::string();
                std::fprintf(stderr, "quillhaven-standin deliver: refused (%u) %s\n", code, why.c_str());
                status = 1;
            }
            g_bytes_unref(answer);
        }
        g_object_unref(message);
        g_object_unref(session);
    }
    g_free(address);
    g_free(from);
    g_free(subject);
    g_free(text);
    g_free(html);
    return status;
}

}  // namespace quillhaven::standin
