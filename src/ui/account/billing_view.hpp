/*
 * Declares the GTK box that owns the billing model and its widgets, and holds the two connections
 * that drive it: one to the model's changes, one to the active state of the surrounding window.
 */
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "ui/account/billing_model.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/common/status_lines.hpp"

namespace quillhaven::ui {

// The Billing screen: the balance card and the "Add funds" card.
class BillingView : public Gtk::Box {
public:
    explicit BillingView(AppContext& context);
    ~BillingView() override;

    BillingModel& model() { return model_; }

private:
    void render();
    void onHierarchyChanged(Gtk::Widget* previous);
    void onActiveChanged();
    bool onAmountKey(GdkEventKey* event);

    // Declared first so that it outlives the widgets, whose signal handlers refer to it.
    BillingModel model_;
    HeadingBlock heading_;
    Gtk::Box balanceCard_;
    Gtk::Label balance_;
    Gtk::Box fundsCard_;
    Gtk::Entry amount_;
    Gtk::Button down_;
    Gtk::Button up_;
    Gtk::Label amountHint_;
    Gtk::Button pay_;
    Gtk::Button phonePay_;
    Gtk::Label phoneLine_;
    StatusLines status_;
    sigc::connection changed_;
    // Belongs to the current window and is replaced whenever the view's place in the widget
    // hierarchy changes.
    sigc::connection active_;
};

}  // namespace quillhaven::ui
