/*
 * Builds the panel that fills the screen area from a PhasePanelState. makePhasePanel makes a
 * padded column and hands it to fillPanel. fillPanel chooses the content first by phase; only
 * while the phase awaits consent does it also choose by session kind and the forced flag. Each
 * branch names the panel, and small helpers build its wrapped lines, headings, progress rows and
 * symbol lines. The width is then capped at 640, unless the content's minimum width needs more.
 */
#include "ui/session/SessionPhasePanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/FingerprintBlock.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/SheetControls.hpp"
#include "ui/common/StatusStyle.hpp"
#include "ui/common/SymbolLabel.hpp"
#include "ui/session/SessionTexts.hpp"

namespace aidra::ui {

namespace {

// Body-style wrapped text, in the primary colour unless the caller passes another.
QLabel* wrapped(const std::string& text, QWidget* parent, StatusColour colour = StatusColour::primary) {
    return wrappedText(text, parent, TextStyle::body, colour);
}

QLabel* heading(const std::string& text, QWidget* parent) {
    // Headings, progress lines and symbol-line texts all take the object name "panelHeading", so
    // one panel can hold several children with that name.
    QLabel* label = wrappedText(text, parent, TextStyle::title2, StatusColour::primary, QFont::DemiBold);
    label->setObjectName(QStringLiteral("panelHeading"));
    return label;
}

// A small progress indicator and one line in the third-level title font, 40 points below the top.
void progressRow(QVBoxLayout* column, QWidget* panel, const std::string& text) {
    column->addSpacing(40);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(busyIndicator(panel), 0, Qt::AlignVCenter);
    QLabel* label = wrappedText(text, panel, TextStyle::title3);
    label->setObjectName(QStringLiteral("panelHeading"));
    row->addWidget(label, 1, Qt::AlignVCenter);
    column->addLayout(row);
}

// A wrapped line led by a symbol, both in one colour.
QWidget* symbolLine(Symbol symbol, const std::string& text, StatusColour colour, TextStyle style, QFont::Weight weight,
                    QWidget* parent) {
    const QFont font = textFont(style, weight);
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(line);
    // The symbol is drawn as tall as one line of the text's font, and at the widget's device pixel
    // ratio so that it stays sharp.
    icon->setPixmap(symbolPixmap(symbol, statusColour(colour, line->palette()), QFontMetrics(font).height(),
                                 line->devicePixelRatioF()));
    // Top alignment keeps the symbol beside the first line when the text wraps onto several lines.
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = wrappedText(text, line, style, colour, weight);
    label->setObjectName(QStringLiteral("panelHeading"));
    row->addWidget(label, 1);
    return line;
}

struct EndLook {
    std::string heading;
    Symbol symbol;
    StatusColour colour;
};

// info breaks out of the switch to the neutral look after it; that look also serves any value the
// switch does not list.
EndLook endLook(ViewerEnding::Severity severity) {
    using Severity = ViewerEnding::Severity;
    switch (severity) {
        case Severity::info: break;
        case Severity::warning: return {aidra::tr("Séance terminée"), Symbol::exclamationTriangle, StatusColour::orange};
        case Severity::alarm:
            return {aidra::tr("Séance arrêtée — alerte"), Symbol::exclamationOctagonFill, StatusColour::red};
        case Severity::success: return {aidra::tr("Séance terminée"), Symbol::checkmarkSealFill, StatusColour::green};
    }
    return {aidra::tr("Séance terminée"), Symbol::infoCircle, StatusColour::primary};
}

void fillPanel(QWidget* panel, QVBoxLayout* column, const PhasePanelState& s) {
    using Case = SessionPhase::Case;
    const auto name = [&](const char* n) { panel->setObjectName(QString::fromLatin1(n)); };
    switch (s.phase.kind()) {
        // idle shows the same panel as requesting.
        case Case::idle:
        case Case::requesting:
            name("requestingPanel");
            progressRow(column, panel, aidra::tr("Demande de la séance au service…"));
            return;
        case Case::connecting:
            name("connectingPanel");
            progressRow(column, panel, aidra::tr("Ouverture de la liaison chiffrée de bout en bout…"));
            return;
        // The live phase gets a progress row saying that the first image is on its way.
        case Case::live:
            name("firstImagePanel");
            progressRow(column, panel, aidra::tr("Le partage a démarré — première image en route…"));
            return;
        // Only this phase goes on to the second switch, which chooses by kind.
        case Case::awaitingConsent: break;
        case Case::ended: {
            name("endPanel");
            // An ended phase that carries no ending is shown with a default-constructed
            // ViewerEnding.
            const ViewerEnding ending = s.phase.ending().value_or(ViewerEnding{});
            const EndLook look = endLook(ending.severity);
            column->addWidget(
                symbolLine(look.symbol, look.heading, look.colour, TextStyle::title2, QFont::DemiBold, panel));
            column->addWidget(wrapped(ending.message, panel));
            column->addWidget(wrapped(aidra::tr("Vous pouvez fermer cette fenêtre."), panel, StatusColour::secondary));
            return;
        }
    }
    // Waiting for the client.
    switch (s.kind.kind()) {
        // A code session waits for the client to confirm the four words: the heading, the reading
        // instructions, the words, a note that the empty area is expected, and an orange warning
        // about a mismatch.
        case SessionKind::Case::code:
            name("wordComparisonPanel");
            column->addWidget(heading(aidra::tr("En attente de la confirmation d’empreinte par le client"), panel));
            column->addWidget(wrapped(
                aidra::tr("Lisez à voix haute au client les quatre mots ci-dessous, dans l’ordre. Ils doivent être "
                          "identiques à ceux affichés dans sa fenêtre Ostrel Aidra. S’ils le sont, demandez-lui de "
                          "cliquer sur « Ce sont bien ces quatre mots »."),
                panel));
            column->addWidget(new FingerprintBlock(s.fingerprint, false, panel), 0, Qt::AlignLeft);
            column->addWidget(wrapped(aidra::tr("Tant qu’il n’a pas confirmé, son écran n’est pas partagé et cette zone "
                                                "reste vide : c’est normal, ce n’est pas une panne."),
                                      panel, StatusColour::secondary));
            column->addWidget(symbolLine(Symbol::exclamationTriangleFill,
                                         aidra::tr("Si un seul mot diffère, dites-lui de refuser : la liaison est "
                                                   "interceptée. Ne relancez pas la séance et prévenez votre "
                                                   "responsable d’assistance."),
                                         StatusColour::orange, TextStyle::body, QFont::Normal, panel));
            return;
        // A ceremony shows only the words, with no heading and no busy indicator, and returns
        // before the indicator below.
        case SessionKind::Case::ceremony:
            name("ceremonyPanel");
            column->addWidget(new FingerprintBlock(s.fingerprint, false, panel), 0, Qt::AlignLeft);
            return;
        // An enrolled host falls through to the choice between a forced start and a request for
        // consent.
        case SessionKind::Case::enrolled: break;
    }
    if (s.kind.isForced()) {
        name("forcedStartPanel");
        column->addWidget(heading(aidra::tr("Séance forcée : le partage démarre sans attendre le client"), panel));
        column->addWidget(wrapped(aidra::tr("Son poste l’autorise ; il voit un bandeau permanent qui le lui dit, et "
                                            "peut couper à tout moment."),
                                  panel, StatusColour::secondary));
    } else {
        name("consentPanel");
        column->addWidget(heading(aidra::tr("En attente de l’accord du client"), panel));
        column->addWidget(wrapped(aidra::tr("Son poste lui demande s’il accepte de partager son écran avec vous. Rien "
                                            "n’est partagé tant qu’il n’a pas répondu."),
                                  panel));
        column->addWidget(wrapped(aidra::tr("S’il ne s’attendait pas à votre demande, il refusera : c’est la bonne "
                                            "réaction. Appelez-le avant de réessayer."),
                                  panel, StatusColour::secondary));
    }
    // Both the forced panel and the consent panel end with a busy indicator.
    column->addWidget(busyIndicator(panel), 0, Qt::AlignLeft);
}

}  // namespace

QWidget* makePhasePanel(const PhasePanelState& state, QWidget* parent) {
    auto* panel = new QWidget(parent);
    // The panel is capped at 640 before it is filled; the cap is corrected once the content's
    // minimum width is known.
    panel->setMaximumWidth(640);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    fillPanel(panel, column, state);
    // The stretch takes up the extra height, so the content sits at the top of the panel.
    column->addStretch(1);
    // The four words in full are never cut: the panel widens for them if it must.
    panel->setMaximumWidth(std::max(640, column->minimumSize().width()));
    return panel;
}

}  // namespace aidra::ui
