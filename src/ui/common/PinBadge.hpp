#pragma once
// Whether a host's identity key is pinned on this computer: "Clé épinglée" in green with
// a shield, or "Non vérifiable ici" in grey, each with its explanation as help.
#include "ui/common/SymbolLabel.hpp"

namespace aidra::ui {

class PinBadge : public SymbolLabel {
    Q_OBJECT
public:
    explicit PinBadge(bool pinned, QWidget* parent = nullptr);
    bool pinned() const { return pinned_; }

private:
    bool pinned_;
};

}  // namespace aidra::ui
