#pragma once
// The four words of a session in a framed block, to be read aloud and compared; "Calcul en
// cours…" until there are exactly four. The compact variant is smaller and leaves out the
// explanation.
#include <QFrame>
#include <QLabel>

#include <string>
#include <vector>

namespace aidra::ui {

class FingerprintBlock : public QFrame {
    Q_OBJECT
public:
    FingerprintBlock(const std::vector<std::string>& words, bool compact, QWidget* parent = nullptr);

    bool compact() const { return compact_; }
    // The word chips in order; empty while the words are not there.
    const std::vector<QLabel*>& wordLabels() const { return words_; }
    // "Calcul en cours…", or none.
    QLabel* pendingLabel() const { return pending_; }
    // The normal variant's last line, or none.
    QLabel* explanationLabel() const { return explanation_; }

    // Wide enough for the explanation on one line (see the definition).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool compact_;
    std::vector<QLabel*> words_;
    QLabel* pending_ = nullptr;
    QLabel* explanation_ = nullptr;
};

}  // namespace aidra::ui
