/*
 * Builds each kind of pending change through a named constructor that fills only the fields its
 * kind uses and leaves the others empty, and renders a change as its confirmation sentence. The
 * kind is fixed by the private constructor, and confirmationText dereferences each kind's fields
 * on the understanding that its constructor set them.
 */
#include "console/workspaces/WorkspacePending.hpp"

#include "core/l10n/AidraLocalization.hpp"

namespace aidra {

WorkspacePending WorkspacePending::archive(WorkspaceSummary workspace) {
    WorkspacePending p(Case::archive);
    p.workspace_ = std::move(workspace);
    return p;
}

// end is stored as given; none means a permanent grant.
WorkspacePending WorkspacePending::grant(WorkspaceSummary workspace, OperatorSummary technician, std::optional<Date> end) {
    WorkspacePending p(Case::grant);
    p.workspace_ = std::move(workspace);
    p.technician_ = std::move(technician);
    p.end_ = end;
    return p;
}

WorkspacePending WorkspacePending::revoke(WorkspaceSummary workspace, WorkspaceAccess access) {
    WorkspacePending p(Case::revoke);
    p.workspace_ = std::move(workspace);
    p.access_ = std::move(access);
    return p;
}

// The destination shares the workspace slot with the other kinds; none stands for the common
// fleet.
WorkspacePending WorkspacePending::move(HostSummary host, std::optional<WorkspaceSummary> destination) {
    WorkspacePending p(Case::move);
    p.host_ = std::move(host);
    p.workspace_ = std::move(destination);
    return p;
}

std::string WorkspacePending::confirmationText() const {
    switch (case_) {
        case Case::archive:
            return tr("Archiver {0} ? Retirez ou déplacez d’abord ses postes et rattachements. L’historique est conservé.",
                      {workspace_->name});
        case Case::grant: {
            // The period is translated on its own, with the end formatted in the current language,
            // and is then inserted as {2} in the outer sentence.
            const std::string period =
                end_ ? tr("jusqu’au {0}", {AidraLocalization::date(*end_, true, AidraLanguage::current())})
                     : tr("de manière permanente");
            return tr("Accorder à {0} l’accès à {1} {2} ? Le titulaire devra se reconnecter.",
                      {technician_->displayName, workspace_->name, period});
        }
        case Case::revoke:
            return tr("Révoquer l’accès de {0} à {1} ? Ses séances seront coupées et ses connexions précédentes resteront "
                      "invalides.",
                      {access_->displayName, workspace_->name});
        case Case::move:
            // With no destination, the translated name of the common fleet takes the place of a
            // workspace name.
            return tr("Déplacer {0} vers {1} ? La liaison sera coupée et une nouvelle demande sera nécessaire.",
                      {host_->name, workspace_ ? workspace_->name : tr("le parc commun")});
    }
    // Reached only if case_ holds a value outside the four cases; the sentence is then empty.
    return {};
}

}  // namespace aidra
