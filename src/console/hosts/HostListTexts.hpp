#pragma once
// The texts of the host list screen that follow from its state: window title, empty
// state, status bar, banners and the labels that change with a host. Translated into
// the interface language; names from the service are inserted as they are (plain text).
//
//   window->setWindowTitle(QString::fromStdString(aidra::HostListTexts::windowTitle(model.account())));
#include <optional>
#include <string>
#include <vector>

#include "console/service/ServiceRecords.hpp"

namespace aidra::HostListTexts {

// The company's name, else "Ostrel Aidra Console" (never translated).
std::string windowTitle(const std::optional<OperatorAccount>& account);
// "Connecté : {0}" with the display name; empty without an account.
std::string windowSubtitle(const std::optional<OperatorAccount>& account);

// "Chargement des postes…" before the first list, then "Aucun poste rattaché à votre entreprise.".
std::string emptyTitle(bool listArrived);
// Shown only once a list arrived: the manager's or everyone else's hint.
std::optional<std::string> emptyHint(bool listArrived, const std::optional<OperatorAccount>& account);

// "{0} postes · {1} en ligne" over every host, whatever the filters.
std::string hostCount(const std::vector<HostSummary>& hosts);

// The warning banners, top to bottom: the service notice, then the action error or,
// without one, the list error.
std::vector<std::string> banners(const std::optional<std::string>& serviceNotice,
                                 const std::optional<std::string>& actionError,
                                 const std::optional<std::string>& listError);

// "Retirer des favoris" for a favourite, else "Ajouter aux favoris".
std::string favoriteLabel(const HostSummary& host);
// The detail bar's connect help: "Le client devra accepter sur son poste." or "Ce poste est hors ligne.".
std::string connectHelp(const HostSummary& host);
// The action error of a connection refused because the host is offline.
std::string offlineMessage(const HostSummary& host);

}  // namespace aidra::HostListTexts
