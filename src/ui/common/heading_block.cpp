/*
 * Lays out a screen heading: title over description on the left, taking the spare width, and an
 * action area on the right. The constructor fills the same action area that later calls to
 * setAction() empty and refill, and the setters change the labels in place.
 */
#include "ui/common/heading_block.hpp"


#include "ui/common/widgets.hpp"

namespace quillhaven::ui {

HeadingBlock::HeadingBlock(const std::string& title, const std::string& description, Gtk::Widget* action)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16), text_(Gtk::ORIENTATION_VERTICAL, 4) {
    installScreenStyles("heading_block.css");
    addClass(*this, "qh-heading");

    title_.set_xalign(0);
    title_.set_line_wrap(true);
    addClass(title_, "qh-heading-title");
    setAccessible(title_, title, Atk::ROLE_HEADING);
    title_.set_text(title);

    description_.set_xalign(0);
    description_.set_line_wrap(true);
    addClass(description_, "qh-muted");
    description_.set_text(description);
    // Keeps the show_all_children() below from revealing an empty description, which would still
    // take up a line and its spacing.
    description_.set_no_show_all(description.empty());

    text_.pack_start(title_, Gtk::PACK_SHRINK);
    text_.pack_start(description_, Gtk::PACK_SHRINK);
    pack_start(text_, Gtk::PACK_EXPAND_WIDGET);

    actionArea_.set_valign(Gtk::ALIGN_CENTER);
    actionArea_.set_halign(Gtk::ALIGN_END);
    pack_end(actionArea_, Gtk::PACK_SHRINK);
    setAction(action);
    show_all_children();
}

void HeadingBlock::setTitle(const std::string& title) {
    title_.set_text(title);
    // The accessible name is set apart from the visible text, so both must change together.
    setAccessible(title_, title, Atk::ROLE_HEADING);
}

void HeadingBlock::setDescription(const std::string& description) {
    description_.set_text(description);
    description_.set_no_show_all(false);
    description_.set_visible(!description.empty());
}

void HeadingBlock::setAction(Gtk::Widget* action) {
    for (Gtk::Widget* old : actionArea_.get_children()) actionArea_.remove(*old);
    if (!action) return;
    actionArea_.pack_start(*action, Gtk::PACK_SHRINK);
    // A later action arrives after the constructor's show_all_children(), so it has to be shown
    // here.
    action->show();
}

}  // namespace quillhaven::ui
