/*
 * Produces the host-list screen's texts from the account, whether the list has arrived, the hosts
 * and pending messages. These cover the window title and subtitle, the empty-state title and hint,
 * the host count, the banners and per-host labels. Each is a function of its arguments and of the
 * current interface language.
 */
#include "console/hosts/HostListTexts.hpp"

#include <algorithm>

#include "core/l10n/AidraLocalization.hpp"

namespace aidra::HostListTexts {

std::string windowTitle(const std::optional<OperatorAccount>& account) {
    // The tenant name becomes the title when there is one; otherwise the fixed application name is
    // used, untranslated.
    if (account && account->tenantName) return *account->tenantName;
    return "Ostrel Aidra Console";
}

std::string windowSubtitle(const std::optional<OperatorAccount>& account) {
    // Without an account the subtitle is empty.
    return account ? tr("Connecté : {0}", {account->displayName}) : std::string();
}

std::string emptyTitle(bool listArrived) {
    return listArrived ? tr("Aucun poste rattaché à votre entreprise.") : tr("Chargement des postes…");
}

std::optional<std::string> emptyHint(bool listArrived, const std::optional<OperatorAccount>& account) {
    // While loading there is no hint, so the empty state shows only the loading title.
    if (!listArrived) return std::nullopt;
    // Managers get enrolment instructions. Everyone else, including a missing account, is told to
    // ask their manager.
    if (account && account->isManager)
        return tr("Rattachez un premier poste : le client lance Ostrel Aidra, vous lui dictez un code, puis vous "
                  "comparez quatre mots à voix haute. Ensuite, il apparaît ici.");
    return tr("Demandez à votre responsable de rattacher un poste à votre entreprise.");
}

std::string hostCount(const std::vector<HostSummary>& hosts) {
    // Both the total and the online count go to the localized plural form for the current
    // language.
    const auto online = std::count_if(hosts.begin(), hosts.end(), [](const HostSummary& h) { return h.online; });
    return AidraLocalization::hostCount(static_cast<std::int64_t>(hosts.size()), online, AidraLanguage::current());
}

std::vector<std::string> banners(const std::optional<std::string>& serviceNotice,
                                 const std::optional<std::string>& actionError,
                                 const std::optional<std::string>& listError) {
    std::vector<std::string> shown;
    if (serviceNotice) shown.push_back(*serviceNotice);
    // At most two banners appear: the service notice first, then the action error, which hides the
    // list error while set. With all three present, the notice and the action error are shown.
    if (actionError) shown.push_back(*actionError);
    else if (listError) shown.push_back(*listError);
    return shown;
}

std::string favoriteLabel(const HostSummary& host) {
    return host.favorite ? tr("Retirer des favoris") : tr("Ajouter aux favoris");
}

std::string connectHelp(const HostSummary& host) {
    return host.online ? tr("Le client devra accepter sur son poste.") : tr("Ce poste est hors ligne.");
}

// The host name fills the {0} placeholder inside the quotation marks.
std::string offlineMessage(const HostSummary& host) {
    return tr("« {0} » est hors ligne. Le poste peut être en veille, sans réseau ou Ostrel Aidra fermé. Demandez au "
              "client de réveiller le poste, vérifier sa connexion et ouvrir Ostrel Aidra, puis actualisez.",
              {host.name});
}

}  // namespace aidra::HostListTexts
