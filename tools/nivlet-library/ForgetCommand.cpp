#include "ForgetCommand.h"

#include <unistd.h>

#include <iostream>

#include "DocumentNames.h"
#include "Shown.h"
#include "library/Forgetting.h"
#include "library/PrivacyWording.h"

namespace nivlet::tools {

namespace {

bool confirmed(std::istream& answers) {
    std::cout << MemoryWords::forgetReaches << "\n" << MemoryWords::forgetMisses << "\nType yes to forget: ";
    std::cout.flush();
    std::string answer;
    if (!std::getline(answers, answer)) answer.clear();
    // An answer typed at a terminal ended the line already; one piped in did not.
    if (!::isatty(STDIN_FILENO)) std::cout << "\n";
    const bool yes = answer == "yes" || answer == "y" || answer == "YES" || answer == "Yes";
    if (!yes) std::cout << "nothing forgotten\n";
    return yes;
}

std::string withCounts(const ForgetCounts& counts) {
    const auto line = counts.line();
    return line ? " It takes " + *line + " with it." : "";
}

}  // namespace

void showDeletedBackups(const ForgetReport& report) {
    for (const auto& backup : report.deletedBackups)
        std::cout << "deleted backup " << shown(backup.filename().string()) << ": it could not be scrubbed\n";
}

int forget(LibraryStore& store, const std::optional<std::string>& document, std::istream& answers) {
    // Work a crash left owed is finished first, so the counts read the library as it is.
    showDeletedBackups(store.finishForgets());
    if (!document) {
        const auto documents = store.summaries().size();
        const auto backups = store.backups().list().size();
        std::cout << "Forget everything? " << documents << (documents == 1 ? " document" : " documents") << " and "
                  << backups << (backups == 1 ? " backup" : " backups") << " go." << withCounts(store.forgetAllCounts())
                  << "\n";
        if (!confirmed(answers)) return 1;
        store.forgetAll();
        std::cout << "forgot everything\n";
        return 0;
    }
    const auto summary = documentNamed(store, *document, std::cerr);
    if (!summary) return 1;
    // The question names exactly which document goes: others may have its title.
    std::cout << "Forget " << shown(summary->title) << "?" << withCounts(store.forgetCounts(summary->id)) << "\n  "
              << documentLine(*summary) << "\n";
    if (!confirmed(answers)) return 1;
    const ForgetReport report = store.forgetDocument(summary->id);
    std::cout << "forgot " << shown(summary->title) << " (" << summary->id.string() << ")\n";
    showDeletedBackups(report);
    return 0;
}

}  // namespace nivlet::tools
