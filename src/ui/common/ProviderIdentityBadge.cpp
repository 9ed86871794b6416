/*
 * Shows the provider declared by the relay: an optional logo on the left, then a column with the
 * declared name, an optional contact line and the publisher's reminder in the secondary colour.
 * Every text goes through plainLabel or plainToolTip, so nothing from the relay is read as markup.
 */
#include "ui/common/ProviderIdentityBadge.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/l10n/AidraLocalization.hpp"
#include "ui/common/OutsideText.hpp"
#include "ui/common/StatusStyle.hpp"

namespace aidra::ui {

ProviderIdentityBadge::ProviderIdentityBadge(const ProviderBrand& provider, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("providerIdentity"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const std::string displayName = provider.displayName();

    // The logo appears only when logoPNG gives bytes that decode as a PNG. Bytes that fail to
    // decode, or decode to a null image, leave logo_ null, and the row starts with the text
    // column.
    if (const auto bytes = provider.logoPNG()) {
        QImage image;
        // With the format given as "PNG", bytes in any other format fail to load instead of being
        // decoded as whatever they are.
        if (image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()), "PNG") &&
            !image.isNull()) {
            const qreal dpr = devicePixelRatioF();
            // The image is scaled to fit 40 by 40 device-independent pixels with its aspect ratio
            // kept: on a 2x screen an 800 by 400 image becomes 80 by 40 device pixels, shown 40 by
            // 20 and centred in the fixed 40 by 40 label.
            QPixmap pixmap = QPixmap::fromImage(
                image.scaled(QSize(40, 40) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            pixmap.setDevicePixelRatio(dpr);
            logo_ = new QLabel(this);
            logo_->setObjectName(QStringLiteral("providerLogo"));
            logo_->setPixmap(pixmap);
            logo_->setFixedSize(40, 40);
            logo_->setAlignment(Qt::AlignCenter);
            logo_->setAccessibleName(qs(aidra::tr("Logo déclaré de {0}", {displayName})));
            row->addWidget(logo_, 0, Qt::AlignTop);
        }
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    name_ = plainLabel(qs(aidra::tr("Prestataire déclaré : {0}", {displayName})), this);
    name_->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    name_->setWordWrap(true);
    column->addWidget(name_);
    const std::string contact = provider.contactLine();
    if (!contact.empty()) {
        contact_ = plainLabel(qs(contact), this);
        contact_->setFont(textFont(TextStyle::caption));
        contact_->setWordWrap(true);
        contact_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The contact is capped at two lines' height, so a longer wrapped contact is cut off
        // there; the tooltip carries the whole text.
        contact_->setMaximumHeight(2 * QFontMetrics(contact_->font()).lineSpacing());
        contact_->setToolTip(plainToolTip(contact_->text()));
        column->addWidget(contact_);
    }
    publisher_ = plainLabel(qs(aidra::tr("Éditeur : Ostrel · Cette identité ne remplace pas la vérification de sécurité.")), this);
    publisher_->setFont(textFont(TextStyle::caption));
    publisher_->setWordWrap(true);
    QPalette p = publisher_->palette();
    p.setColor(QPalette::WindowText, statusColour(StatusColour::secondary, p));
    publisher_->setPalette(p);
    column->addWidget(publisher_);
    // Stretch factor 1 gives the text column all the width the logo leaves.
    row->addLayout(column, 1);
}

}  // namespace aidra::ui
