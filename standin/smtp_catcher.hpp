#pragma once
// The sandbox's SMTP catcher: an SMTP server on loopback that takes mail only from a sandbox
// login (AUTH PLAIN or LOGIN) and keeps it in that account's sandbox inbox instead of delivering
// it. Runs on the main loop, every connection asynchronous.

#include <gio/gio.h>

#include <memory>
#include <set>

#include "sqlite_db.hpp"

namespace quillhaven::standin {

class SmtpCatcher {
public:
    static constexpr size_t kMaxMessageBytes = 25 * 1024 * 1024;

    explicit SmtpCatcher(Database& db);
    ~SmtpCatcher();
    SmtpCatcher(const SmtpCatcher&) = delete;
    SmtpCatcher& operator=(const SmtpCatcher&) = delete;

    // Listens on 127.0.0.1 and returns the port actually bound (any free one for 0).
    unsigned listen(unsigned port);

    struct Session;

private:
    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);
    void end(Session* session);
    friend struct Session;

    Database& db_;
    GSocketService* service_;
    std::set<std::shared_ptr<Session>> sessions_;
};

}  // namespace quillhaven::standin
