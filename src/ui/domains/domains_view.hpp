#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/togglebutton.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/common/confirmation.hpp"
#include "ui/common/copy_marks.hpp"
#include "ui/common/sliced_rows.hpp"
#include "ui/common/heading_block.hpp"
#include "ui/domains/domain_card.hpp"
#include "ui/domains/domains_model.hpp"

namespace quillhaven::ui {

// The Domains screen: the domains with their DNS records, the add dialog, checks and deletes.
class DomainsView : public Gtk::Box {
public:
    explicit DomainsView(AppContext& context, std::optional<std::string> dnsServer = std::nullopt);
    ~DomainsView() override;

    DomainsModel& model() { return model_; }

private:
    void render();
    void renderCards();
    // Puts the built cards in the order shown and brings each up to date.
    void arrangeCards();
    void renderDialog();
    void openDialog();
    void askDelete(std::string key);

    AppContext& context_;
    DomainsModel model_;
    std::shared_ptr<CopyMarks> marks_;
    Gtk::Label* topError_ = nullptr;
    Gtk::Button addButton_;
    HeadingBlock heading_;
    Gtk::Label count_;
    Gtk::SearchEntry search_;
    Gtk::ToggleButton attention_;
    Gtk::Box cardList_;
    Gtk::Label empty_;
    std::map<std::string, DomainCardView*> cards_;

    std::unique_ptr<Gtk::Dialog> dialog_;
    Gtk::Entry* field_ = nullptr;
    Gtk::Label* dialogError_ = nullptr;
    Gtk::Button* dialogAdd_ = nullptr;
    Gtk::Button* dialogCancel_ = nullptr;

    Confirmation confirm_;
    bool rendering_ = false;
    sigc::connection changed_;
    // The cards the model shows, as of the last change; the slices of new cards place them.
    std::vector<DomainCard> shownCards_;
    SlicedRows slices_;
};

}  // namespace quillhaven::ui
