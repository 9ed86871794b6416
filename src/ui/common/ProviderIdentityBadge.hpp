#pragma once
// The support provider as the relay declared it: its logo when it is a small, plain PNG,
// "Prestataire déclaré : {0}", its contact line, and the publisher's reminder that this
// identity does not replace the security check. Everything from the relay is plain text.
#include <QLabel>
#include <QWidget>

#include "core/proto/ProviderBrand.hpp"

namespace aidra::ui {

class ProviderIdentityBadge : public QWidget {
    Q_OBJECT
public:
    explicit ProviderIdentityBadge(const ProviderBrand& provider, QWidget* parent = nullptr);

    // None without a usable logo.
    QLabel* logoLabel() const { return logo_; }
    QLabel* nameLabel() const { return name_; }
    // None without a contact line.
    QLabel* contactLabel() const { return contact_; }
    QLabel* publisherLabel() const { return publisher_; }

private:
    QLabel* logo_ = nullptr;
    QLabel* name_;
    QLabel* contact_ = nullptr;
    QLabel* publisher_;
};

}  // namespace aidra::ui
