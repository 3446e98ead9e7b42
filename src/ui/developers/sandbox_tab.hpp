#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/common/confirmation.hpp"
#include "ui/common/copy_marks.hpp"
#include "ui/developers/developers_model.hpp"

namespace quillhaven::ui {

// The Sandbox tab: the SMTP login, scoped test credentials, and the sandbox inbox with its reader
// (text only: an HTML part is never shown).
class SandboxTab : public Gtk::Box {
public:
    SandboxTab(DevelopersModel& model, std::shared_ptr<CopyMarks> marks);
    void render();

private:
    void renderSmtp();
    void renderCredentials();
    void renderMessages();
    void renderReader();

    DevelopersModel& model_;
    std::shared_ptr<CopyMarks> marks_;
    Gtk::Box tiles_;
    Gtk::Box passwordArea_;
    std::string shownSmtp_;
    Gtk::Button* regenerate_ = nullptr;
    Gtk::Button* createCredential_ = nullptr;
    Gtk::Box newSecret_;
    std::string shownSecret_;
    Gtk::Box credentials_;
    std::string shownCredentials_;
    std::vector<Gtk::Button*> revokes_;
    Gtk::Button* clear_ = nullptr;
    Gtk::Box messages_;
    Gtk::Label empty_;
    std::string shownMessages_;
    Gtk::Box reader_;
    std::string shownReader_;
    Confirmation confirm_;
};

}  // namespace quillhaven::ui
