#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/common/copy_button.hpp"
#include "ui/common/copy_marks.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/tempo_mail/tempo_mail_model.hpp"
#include "ui/tempo_mail/tempo_reader.hpp"

namespace quillhaven::ui {

// The Tempo Mail screen: the list of temporary inboxes, the selected inbox with its messages and
// reader. The countdown texts follow the model's tick; everything else is rebuilt only when what
// it shows has changed.
class TempoMailView : public Gtk::Box {
public:
    explicit TempoMailView(AppContext& context);
    ~TempoMailView() override;

    TempoMailModel& model() { return model_; }

protected:
    // The screen's timer rests while the window is hidden (to the tray) and catches up when shown.
    void on_map() override;
    void on_unmap() override;

private:
    void render();
    void renderList();
    void renderSelected();
    void renderMessages();
    void renderCountdowns();
    void markSelected();
    Gtk::Widget* inboxButton(const TempoMailbox& mailbox);
    Gtk::Widget* messageButton(const TempoMessage& message);
    bool openInBrowser(const std::string& address);

    TempoMailModel model_;
    std::shared_ptr<CopyMarks> marks_;
    Gtk::Button newAddress_;
    HeadingBlock heading_;
    Gtk::Box banner_;
    Gtk::Label bannerText_;

    // Left: the inboxes.
    Gtk::Stack listStack_;
    Gtk::Spinner listSpinner_;
    Gtk::Button createAddress_;
    Gtk::Box list_;
    std::string shownList_;
    struct CountdownLabels {
        std::string id;
        Gtk::Label* remaining;
    };
    std::vector<CountdownLabels> countdowns_;
    std::vector<std::pair<std::string, Gtk::ToggleButton*>> inboxButtons_;

    // Right: the selected inbox.
    Gtk::Stack selectedStack_;
    Gtk::Label noneTitle_;
    Gtk::Button noneNew_;
    Gtk::Label address_;
    Gtk::Box expiresLine_;
    Gtk::Label expiresIn_;
    Gtk::Label expiresAt_;
    Gtk::Label expired_;
    CopyButton copy_;
    Gtk::Button refresh_;
    Gtk::Spinner refreshSpinner_;
    Gtk::Stack messagesStack_;
    Gtk::Label waitingTitle_;
    Gtk::Label waitingText_;
    Gtk::Button createAnother_;
    Gtk::Label messagesBadge_;
    Gtk::Box messageList_;
    std::string shownMessages_;
    std::vector<std::pair<std::string, Gtk::ToggleButton*>> messageButtons_;
    TempoReader reader_;

    bool rendering_ = false;
    sigc::connection changed_;
    sigc::connection tick_;
};

}  // namespace quillhaven::ui
