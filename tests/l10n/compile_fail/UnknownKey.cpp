// Built only by the test L10nUnknownLiteralKeyDoesNotCompile, which expects the
// compiler to refuse it: the straight apostrophe makes this another key than the
// table's "Cette séance n’existe plus.".
#include "core/l10n/AidraLocalization.hpp"

int main() { return static_cast<int>(aidra::tr("Cette séance n'existe plus.").size()); }
