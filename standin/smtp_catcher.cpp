/*
 * Accepts connections on a listening socket and speaks SMTP with each client, storing finished
 * messages in the database under the signed-in account. The catcher keeps the live sessions in a
 * set, and a session reports back through its owner pointer when it ends. Input collects in one
 * buffer that process() cuts into command lines or message lines depending on the state, while
 * replies collect in another that flush() sends one write at a time. A client has to log in, then
 * give MAIL, RCPT and DATA in that order. Everything runs in GLib callbacks, so the session's
 * fields are used without locks.
 */
#include "smtp_catcher.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "crypto.hpp"
#include "developer.hpp"
#include "http.hpp"

namespace quillhaven::standin {

namespace {

// Counted without the line end, and applied to commands and login responses but not to message
// text.
constexpr size_t kMaxCommandLine = 4096;
constexpr size_t kMaxRecipients = 100;
constexpr size_t kMaxConnections = 32;
constexpr int kMaxFailedLogins = 3;
constexpr int kMaxBadCommands = 20;
// Covers the replies being written plus those still queued; above it reading pauses until a write
// completes.
constexpr size_t kMaxPendingOutput = 64 * 1024;
// A connection that sends nothing for this long is closed, so idle clients cannot use up the slots.
constexpr guint kIdleSeconds = 300;

// Changes ASCII letters only, whatever the locale, and leaves other bytes as they are.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool startsWithWord(const std::string& line, const char* word) {
    const std::string head = upper(line.substr(0, std::string(word).size()));
    return head == word;
}

// The string may hold NUL bytes, and plainResponse() relies on that to find its separators.
std::optional<std::string> decodeBase64Text(const std::string& text) {
    auto bytes = base64Decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string encodeBase64Text(const std::string& text) {
    return base64Encode(std::vector<unsigned char>(text.begin(), text.end()));
}

// The address between "<" and ">" after "FROM:" / "TO:", and what follows it.
std::optional<std::pair<std::string, std::string>> pathArgument(const std::string& rest) {
    const auto open = rest.find('<');
    const auto close = rest.find('>', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    return std::make_pair(rest.substr(open + 1, close - open - 1), rest.substr(close + 1));
}

}  // namespace

// One client connection. The catcher's set holds one reference and each pending read or write
// holds another, so the session and its buffers outlive the last callback that uses them.
struct SmtpCatcher::Session : std::enable_shared_from_this<Session> {
    enum class State { Command, AuthPlain, AuthLoginUser, AuthLoginPassword, Data };

    // Null once the catcher is being destroyed, and for a connection refused because the slots are
    // full; it must be checked before use.
    SmtpCatcher* owner;
    GSocketConnection* connection;
    GCancellable* cancellable = g_cancellable_new();
    // Target of the pending read, so only one read may run at a time.
    std::array<char, 16384> chunk{};
    std::string input;
    // Replies not yet handed to the stream; they wait here while a write is pending.
    std::string output;
    // The bytes of the pending write. It must not change until onWritten(), and being non-empty is
    // what marks a write as running.
    std::string writing;
    bool reading = false;
    // Set after a final reply: no more input is handled, and the session ends once its output is
    // sent.
    bool closing = false;
    bool ended = false;

    State state = State::Command;
    // Set by a successful login and kept until the connection closes; resetTransaction() leaves it
    // alone, so one login serves many messages.
    std::optional<int64_t> userId;
    std::string loginName;
    int failedLogins = 0;
    int badCommands = 0;
    bool greeted = false;
    std::optional<std::string> mailFrom;
    std::vector<std::string> recipients;
    std::string data;
    // Counts all message bytes, including those dropped for going over the limit, so it can exceed
    // data.size().
    size_t dataSize = 0;
    // False while the rest of an overlong line is still to come; a dot there is plain text,
    // neither an end mark nor a stuffed dot.
    bool atLineStart = true;
    guint idle = 0;

    Session(SmtpCatcher* o, GSocketConnection* c) : owner(o), connection(G_SOCKET_CONNECTION(g_object_ref(c))) {}
    // Runs only when no read or write is pending, since each of those holds a reference.
    ~Session() {
        if (idle) g_source_remove(idle);
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
    }

    // A reference held by a pending asynchronous call.
    gpointer hold() { return new std::shared_ptr<Session>(shared_from_this()); }
    // Undoes hold(). Each held pointer must be taken exactly once, because this frees it; GIO
    // helps by running the callback once even for a cancelled call.
    static std::shared_ptr<Session> take(gpointer held) {
        auto* p = static_cast<std::shared_ptr<Session>*>(held);
        std::shared_ptr<Session> session = *p;
        delete p;
        return session;
    }

    void start() {
        reply("220 127.0.0.1 Quillhaven sandbox SMTP ready");
        flush();
        readMore();
    }

    void reply(const std::string& line) { output += line + "\r\n"; }
    void closeAfter(const std::string& line) {
        reply(line);
        closing = true;
    }

    void readMore() {
        // With 40,000 bytes in writing and 30,000 in output the total passes 65,536, so no read
        // starts. onWritten() calls this again, and reading resumes when the client has taken its
        // replies.
        if (reading || closing || ended || output.size() + writing.size() > kMaxPendingOutput) return;
        reading = true;
        // Each new read restarts the timer, so the time runs from the last moment the session
        // began waiting for input.
        if (idle) g_source_remove(idle);
        idle = g_timeout_add_seconds(kIdleSeconds, &Session::onIdle, this);
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        g_input_stream_read_async(in, chunk.data(), chunk.size(), G_PRIORITY_DEFAULT, cancellable, &Session::onRead,
                                  hold());
    }

    // The timer lives no longer than the session: the destructor removes it.
    static gboolean onIdle(gpointer data) {
        auto* session = static_cast<Session*>(data);
        // The source is removed by the return value below; clearing the id keeps end() and the
        // destructor from removing it a second time.
        session->idle = 0;
        // Keeps the session alive while end() takes it out of the catcher's set.
        auto self = session->shared_from_this();
        g_cancellable_cancel(self->cancellable);  // the pending read ends; it holds its own reference
        self->end();
        return G_SOURCE_REMOVE;
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer held) {
        auto self = take(held);
        // Cleared before process(), which ends in readMore() and could not start the next read
        // otherwise.
        self->reading = false;
        GError* error = nullptr;
        const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
        if (error) g_error_free(error);
        if (self->ended) return;
        // Zero means the client closed its side, and a negative value means an error or a
        // cancelled read.
        if (n <= 0) return self->end();
        self->input.append(self->chunk.data(), static_cast<size_t>(n));
        self->process();
    }

    void flush() {
        // One write at a time: replies made in the meantime stay in output and go out together in
        // the next round.
        if (ended || !writing.empty()) return;
        if (output.empty()) {
            // Reached only when both buffers are empty, so a closing reply such as "221" is
            // written before the session ends.
            if (closing) end();
            return;
        }
        // writing is empty here, so the swap also leaves output empty for new replies.
        writing.swap(output);
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
        g_output_stream_write_all_async(out, writing.data(), writing.size(), G_PRIORITY_DEFAULT, cancellable,
                                        &Session::onWritten, hold());
    }

    static void onWritten(GObject* source, GAsyncResult* result, gpointer held) {
        auto self = take(held);
        GError* error = nullptr;
        const bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
        if (error) g_error_free(error);
        if (self->ended) return;
        // Must come before flush(), which takes a non-empty buffer for a write still running.
        self->writing.clear();
        if (!ok) return self->end();
        self->flush();
        self->readMore();
    }

    // May be called repeatedly; only the first call acts. It can drop the set's reference, so the
    // caller needs one of its own.
    void end() {
        if (ended) return;
        ended = true;
        if (idle) {
            g_source_remove(idle);
            idle = 0;
        }
        g_cancellable_cancel(cancellable);
        if (owner) owner->end(this);
    }

    void process() {
        while (!closing && !ended) {
            // Checked on every round because DATA changes the state in the middle of the buffer,
            // and message text may already follow it in the same read.
            if (state == State::Data) {
                if (!processData()) break;
                continue;
            }
            const auto newline = input.find('\n');
            if (newline == std::string::npos) {
                // With no newline there is no known place to resume, so the connection closes. A
                // complete line that is too long is refused below and the next one is still
                // handled.
                if (input.size() > kMaxCommandLine) closeAfter("500 5.5.2 Line too long");
                break;
            }
            std::string line = input.substr(0, newline);
            input.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > kMaxCommandLine) {
                reply("500 5.5.2 Line too long");
                continue;
            }
            handle(line);
        }
        flush();
        readMore();
    }

    // Forgets the sender, recipients and text but not the login. EHLO, HELO, RSET and the end of a
    // message all come here.
    void resetTransaction() {
        mailFrom.reset();
        recipients.clear();
        data.clear();
        dataSize = 0;
        atLineStart = true;
    }

    void appendData(const std::string& text) {
        dataSize += text.size();
        // Once over the limit nothing more is stored, but counting goes on, so the message is read
        // to its end and refused with one reply.
        if (dataSize <= kMaxMessageBytes) data += text;
    }

    // Takes message lines from the input; true once the message has ended.
    bool processData() {
        std::size_t from = 0;
        while (true) {
            const auto newline = input.find('\n', from);
            if (newline == std::string::npos) {
                // A line without end that grows past the buffer: kept (or counted) in pieces.
                std::string rest = input.substr(from);
                input.clear();
                // A shorter unfinished line simply waits in the input for its end. Past 16,384
                // bytes it is moved out, so a message without line ends cannot pile up here.
                if (rest.size() > chunk.size()) {
                    const bool cr = rest.back() == '\r';
                    // The CR may be the first half of a CR LF split between two reads, so it goes
                    // back into the input rather than into the text.
                    if (cr) rest.pop_back();
                    if (atLineStart && !rest.empty() && rest[0] == '.') rest.erase(0, 1);
                    appendData(rest);
                    atLineStart = false;
                    if (cr) input = "\r";
                } else {
                    input = std::move(rest);
                }
                return false;
            }
            std::string line = input.substr(from, newline - from);
            from = newline + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();  // bare LF line ends are taken too
            // Only a dot alone on a whole line ends the message. The input after it is left in
            // place as the next commands.
            if (atLineStart && line == ".") {
                input.erase(0, from);
                finishMessage();
                return true;
            }
            // Clients double a leading dot so that it is not read as the end mark: "..text" is
            // stored as ".text".
            if (atLineStart && !line.empty() && line[0] == '.') line.erase(0, 1);
            // Every line is stored with CR LF, even if it arrived with a bare LF, and both bytes
            // count towards the size.
            appendData(line + "\r\n");
            atLineStart = true;
        }
    }

    void finishMessage() {
        state = State::Command;
        if (dataSize > kMaxMessageBytes) {
            reply("552 5.3.4 Message exceeds the limit of 25 MB");
        } else if (!owner || !userId) {
            reply("451 4.3.0 Could not store the message");
        } else {
            try {
                // mailFrom is set here, since DATA is refused without a sender and no command can
                // clear it while message lines are being read.
                SandboxMail mail{*mailFrom, recipients, std::move(data)};
                const int64_t id = storeSandboxMail(owner->db_, *userId, mail);
                // A storage error must not escape into the GLib callback, so it becomes a
                // temporary failure reply and the session carries on.
                reply("250 2.0.0 Caught as sandbox message " + std::to_string(id));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "quillhaven-standin: sandbox message not stored: %s\n", error.what());
                reply("451 4.3.0 Could not store the message");
            }
        }
        resetTransaction();
    }

    void loginAs(const std::string& name, const std::string& password) {
        // Set first, so that the next line is read as a command whatever the outcome.
        state = State::Command;
        const std::optional<int64_t> user = owner ? checkSandboxLogin(owner->db_, name, password) : std::nullopt;
        if (user) {
            userId = user;
            reply("235 2.7.0 Authentication successful");
            return;
        }
        // The count is per connection and does not restart: the first two failures get 535 and the
        // third gets 421 and closes.
        if (++failedLogins >= kMaxFailedLogins) return closeAfter("421 4.7.0 Too many failed logins, closing");
        reply("535 5.7.8 Authentication credentials invalid");
    }

    void plainResponse(const std::string& encoded) {
        const auto decoded = decodeBase64Text(encoded);
        const auto first = decoded ? decoded->find('\0') : std::string::npos;
        // The decoded form is identity, NUL, name, NUL, password, and the identity is ignored. For
        // NUL "ann" NUL "pw", first is 0 and second is 4, which gives "ann" and "pw".
        const auto second = first == std::string::npos ? std::string::npos : decoded->find('\0', first + 1);
        if (second == std::string::npos) {
            state = State::Command;
            reply("501 5.5.2 Cannot decode the AUTH PLAIN response");
            return;
        }
        loginAs(decoded->substr(first + 1, second - first - 1), decoded->substr(second + 1));
    }

    void handle(const std::string& line) {
        // During a login exchange the line is an answer, not a command, so even "QUIT" would be
        // decoded as base64 here.
        if (state == State::AuthPlain || state == State::AuthLoginUser || state == State::AuthLoginPassword) {
            if (line == "*") {
                state = State::Command;
                return reply("501 5.7.0 Authentication cancelled");
            }
            if (state == State::AuthPlain) return plainResponse(line);
            const auto decoded = decodeBase64Text(line);
            if (!decoded) {
                state = State::Command;
                return reply("501 5.5.2 Cannot decode the response");
            }
            if (state == State::AuthLoginUser) {
                loginName = *decoded;
                state = State::AuthLoginPassword;
                return reply("334 " + encodeBase64Text("Password:"));
            }
            // The exchange empties loginName, so a later attempt cannot pick up an old name.
            return loginAs(std::exchange(loginName, {}), *decoded);
        }

        const std::string verb = upper(line.substr(0, line.find(' ')));
        const std::string rest = line.find(' ') == std::string::npos ? "" : trim(line.substr(line.find(' ') + 1));
        if (verb == "EHLO") {
            greeted = true;
            resetTransaction();
            // A hyphen after the code announces more lines; the last line has a space instead.
            reply("250-127.0.0.1 Quillhaven sandbox");
            reply("250-SIZE " + std::to_string(kMaxMessageBytes));
            reply("250-8BITMIME");
            reply("250-PIPELINING");
            reply("250-ENHANCEDSTATUSCODES");
            return reply("250 AUTH PLAIN LOGIN");
        }
        if (verb == "HELO") {
            greeted = true;
            resetTransaction();
            return reply("250 127.0.0.1 Quillhaven sandbox");
        }
        if (verb == "QUIT") return closeAfter("221 2.0.0 Bye");
        if (verb == "NOOP") return reply("250 2.0.0 OK");
        if (verb == "RSET") {
            resetTransaction();
            return reply("250 2.0.0 OK");
        }
        if (verb == "AUTH") {
            if (userId) return reply("503 5.5.1 Already authenticated");
            const std::string mechanism = upper(rest.substr(0, rest.find(' ')));
            const std::string initial =
                rest.find(' ') == std::string::npos ? "" : trim(rest.substr(rest.find(' ') + 1));
            if (mechanism == "PLAIN") {
                if (initial.empty() || initial == "=") {
                    state = State::AuthPlain;
                    return reply("334 ");
                }
                return plainResponse(initial);
            }
            if (mechanism == "LOGIN") {
                if (initial.empty()) {
                    state = State::AuthLoginUser;
                    return reply("334 " + encodeBase64Text("Username:"));
                }
                const auto name = decodeBase64Text(initial);
                if (!name) return reply("501 5.5.2 Cannot decode the response");
                loginName = *name;
                state = State::AuthLoginPassword;
                return reply("334 " + encodeBase64Text("Password:"));
            }
            return reply("504 5.5.4 Use AUTH PLAIN or AUTH LOGIN");
        }
        if (verb == "MAIL" && startsWithWord(rest, "FROM:")) {
            if (!userId) return reply("530 5.7.0 Sign in with your sandbox SMTP login first");
            if (mailFrom) return reply("503 5.5.1 Sender already given");
            const auto path = pathArgument(rest.substr(5));
            if (!path) return reply("501 5.5.4 Syntax: MAIL FROM:<address>");
            const std::string params = upper(path->second);
            if (const auto size = params.find("SIZE="); size != std::string::npos) {
                // Lets a client hear of the limit before sending: " SIZE=30000000" is above
                // 26,214,400 and is refused. Text without digits reads as 0 and passes, and
                // dataSize still decides at the end.
                const unsigned long long declared = std::strtoull(params.c_str() + size + 5, nullptr, 10);
                if (declared > kMaxMessageBytes) return reply("552 5.3.4 Message exceeds the limit of 25 MB");
            }
            mailFrom = path->first;
            return reply("250 2.1.0 OK");
        }
        if (verb == "RCPT" && startsWithWord(rest, "TO:")) {
            if (!mailFrom) return reply("503 5.5.1 MAIL first");
            // The 101st recipient is refused, but the first 100 stay and the message can still be
            // sent to them.
            if (recipients.size() >= kMaxRecipients) return reply("452 4.5.3 Too many recipients");
            const auto path = pathArgument(rest.substr(3));
            if (!path || path->first.empty()) return reply("501 5.5.4 Syntax: RCPT TO:<address>");
            recipients.push_back(path->first);
            return reply("250 2.1.5 OK");
        }
        if (verb == "DATA") {
            if (!mailFrom || recipients.empty()) return reply("503 5.5.1 RCPT first");
            state = State::Data;
            data.clear();
            dataSize = 0;
            atLineStart = true;
            return reply("354 End data with <CR><LF>.<CR><LF>");
        }
        if (verb == "VRFY") return reply("252 2.1.5 Cannot verify, send and see");
        // A MAIL without "FROM:" or a RCPT without "TO:" also lands here. The count covers the
        // whole connection: 19 get the 500 reply and the 20th closes it.
        if (++badCommands >= kMaxBadCommands) return closeAfter("421 4.7.0 Too many unknown commands, closing");
        reply("500 5.5.2 Command not recognised");
    }
};

SmtpCatcher::SmtpCatcher(Database& db) : db_(db), service_(g_socket_service_new()) {
    g_signal_connect(service_, "incoming", G_CALLBACK(&SmtpCatcher::onIncoming), this);
}

// Stops new connections first, then detaches the sessions. Their callbacks may still run later,
// and find ended set and no owner to call.
SmtpCatcher::~SmtpCatcher() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_signal_handlers_disconnect_by_data(service_, this);
    for (const auto& session : sessions_) {
        session->owner = nullptr;
        // Set directly rather than through end(), which would erase from the set while this loop
        // walks it.
        session->ended = true;
        g_cancellable_cancel(session->cancellable);
    }
    sessions_.clear();
    g_object_unref(service_);
}

unsigned SmtpCatcher::listen(unsigned port) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
    g_object_unref(loopback);
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    const bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                  G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
    g_object_unref(address);
    if (!ok) {
        std::string message = "cannot listen for SMTP on 127.0.0.1:" + std::to_string(port) + ": " + error->message;
        g_error_free(error);
        throw std::runtime_error(message);
    }
    // Read back from the bound address, because for port 0 the system picks the number.
    const unsigned actual = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_socket_service_start(service_);
    return actual;
}

gboolean SmtpCatcher::onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
    auto* catcher = static_cast<SmtpCatcher*>(self);
    auto session = std::make_shared<Session>(catcher, connection);
    if (catcher->sessions_.size() >= kMaxConnections) {
        // This session is not put in the set, so end() has nothing to remove. Its pending write
        // keeps it alive until the refusal is sent.
        session->owner = nullptr;
        session->closeAfter("421 4.7.0 Too many connections, try again later");
        session->flush();
        return TRUE;
    }
    // Inserted before the start, so that end() can find the session whenever it is called.
    catcher->sessions_.insert(session);
    session->start();
    return TRUE;
}

void SmtpCatcher::end(Session* session) {
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
        if (it->get() == session) {
            // Pending calls still hold it; it goes with the last of them.
            sessions_.erase(it);
            return;
        }
}

}  // namespace quillhaven::standin
