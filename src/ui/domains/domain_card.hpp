#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/common/copy_marks.hpp"
#include "ui/domains/domains_model.hpp"

namespace quillhaven::ui {

// One domain of the Domains screen: a summary line that opens and closes it, and inside the
// sending and receiving sections with their records, and "Delete domain".
class DomainCardView : public Gtk::Box {
public:
    DomainCardView(DomainsModel& model, std::shared_ptr<CopyMarks> marks, const std::string& key);

    void update(const DomainCard& card);
    const std::string& key() const { return key_; }

    sigc::signal<void(std::string)>& signalDelete() { return delete_; }

private:
    struct StatusLabel {
        Gtk::Label* label;
        DnsRecord record;
    };
    Gtk::Box* section(const DomainCard& card, bool sending);
    Gtk::Box* recordBlock(const DnsRecord& record);
    void updateStatuses(const DomainCard& card);

    DomainsModel& model_;
    std::shared_ptr<CopyMarks> marks_;
    std::string key_;
    Gtk::Expander expander_;
    Gtk::Box summary_;
    Gtk::Label name_;
    Gtk::Label sides_;
    Gtk::Box badges_;
    Gtk::Box body_;
    std::string shownBody_;
    std::string shownBadges_;  // which badges show, and whether each side is ready
    std::vector<StatusLabel> statuses_;
    std::vector<Gtk::Button*> busyButtons_;
    sigc::signal<void(std::string)> delete_;
    bool updating_ = false;
};

}  // namespace quillhaven::ui
