#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/textview.h>

#include <string>

#include "ui/automations/automations_model.hpp"
#include "ui/common/heading_block.hpp"

namespace quillhaven::ui {

// The Automations screen: the reply assistant's settings for one receiving address at a time,
// and the trial draft.
class AutomationsView : public Gtk::Box {
public:
    explicit AutomationsView(AppContext& context);
    ~AutomationsView() override;

    AutomationsModel& model() { return model_; }

private:
    void render();
    void renderChoices();
    // A multi-line field with a placeholder shown while it is empty.
    Gtk::Widget* textArea(Gtk::TextView& view, Gtk::Label& placeholder, const std::string& hint, int height);

    AutomationsModel model_;
    HeadingBlock heading_;

    Gtk::ComboBoxText address_;
    Gtk::Box config_;
    Gtk::ComboBoxText mode_;
    Gtk::ComboBoxText domain_;
    Gtk::Entry identity_;
    Gtk::TextView persona_;
    Gtk::Label personaHint_;
    Gtk::Button save_;
    Gtk::Label selectHint_;

    Gtk::Entry subject_;
    Gtk::TextView trialText_;
    Gtk::Label trialHint_;
    Gtk::Button generate_;
    Gtk::Label draft_;

    Gtk::Label* success_ = nullptr;
    Gtk::Label* error_ = nullptr;
    std::string shownAddresses_;
    std::string shownDomains_;
    bool rendering_ = false;
    sigc::connection changed_;
};

}  // namespace quillhaven::ui
