#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/common/heading_block.hpp"
#include "ui/common/pager.hpp"
#include "ui/mail/sent_model.hpp"

namespace quillhaven::ui {

// The Sent mail screen: the delivery history, 20 to a page, and under it the delivery details of
// the message chosen.
class SentView : public Gtk::Box {
public:
    explicit SentView(AppContext& context);
    ~SentView() override;

    SentModel& model() { return model_; }

private:
    void render();
    void renderList();
    void renderDetails();

    SentModel model_;

    Gtk::Button compose_;
    HeadingBlock heading_;

    Gtk::Box historyCard_;
    Gtk::Box rows_;
    Gtk::Box empty_;
    Gtk::Button openInbox_;
    Gtk::Label* error_ = nullptr;
    Pager pager_;
    std::string shownList_;

    Gtk::Box detailsCard_;
    Gtk::Label detailsTitle_;
    Gtk::Button close_;
    Gtk::Label detailsFrom_;
    Gtk::Label deliveryError_;
    Gtk::Box recipients_;
    Gtk::Label* refreshing_ = nullptr;
    std::string shownDetails_;

    sigc::connection changed_;
};

}  // namespace quillhaven::ui
