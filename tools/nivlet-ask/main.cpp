// nivlet-ask: sends one question through a chosen model back-end and prints what comes back,
// so a reader with an API key or a signed-in `claude` or `codex` tool can try the connection.
//
//   nivlet-ask [--engine api|claude|codex] [--cli PATH] [--model M] [--effort E] [--system S]
//              [--stream] [--send-secrets] [--api-base URL] QUESTION...
//
// The API key is read from ANTHROPIC_API_KEY, never from the command line. --api-base points
// the API engine elsewhere (https, or http on the loopback interface for a local stand-in).
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ReaderConnection.h"
#include "backends/ModelFailure.h"
#include "writers/ReplySchema.h"

using namespace nivlet;

namespace {

int usage() {
    std::cerr << "usage: nivlet-ask [--engine api|claude|codex] [--cli PATH] [--model M] [--effort E] [--system S]\n"
                 "                  [--stream] [--send-secrets] [--api-base URL] QUESTION...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string engineName = "api", model, effort = "medium", system = "Answer briefly.", apiBase;
    std::optional<std::filesystem::path> cli;
    bool streaming = false, sendSecrets = false;
    std::string question;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(arg);
            return argv[++i];
        };
        try {
            if (arg == "--engine") engineName = value();
            else if (arg == "--cli") cli = value();
            else if (arg == "--model") model = value();
            else if (arg == "--effort") effort = value();
            else if (arg == "--system") system = value();
            else if (arg == "--api-base") apiBase = value();
            else if (arg == "--stream") streaming = true;
            else if (arg == "--send-secrets") sendSecrets = true;
            else if (arg.starts_with("--")) return usage();
            else question += (question.empty() ? "" : " ") + arg;
        } catch (const std::invalid_argument&) {
            return usage();
        }
    }
    if (question.empty() || (engineName != "api" && engineName != "claude" && engineName != "codex")) return usage();

    try {
        const ModelConnection connection = tools::readerConnection(engineName, cli, apiBase);
        const std::shared_ptr<const ModelEngine> engine =
            (sendSecrets ? connection.confirmingSecrets() : connection).screenedEngine(HttpSession::shared(), 1.0);
        if (model.empty()) model = tools::defaultModel(engineName);

        ModelRequest request;
        request.model = model;
        request.system = system;
        request.prompt = question;
        request.effort = effort;
        request.maxTokens = 4096;
        request.timeout = 600;
        request.retriesTimeouts = true;
        if (streaming) {
            engine->stream(request, [](const ModelEvent& event) { std::cout << event.printed() << std::endl; });
        } else {
            request.schema = ReplySchema::object({{"answer", ReplySchema::string()}}, {"answer"});
            std::cout << engine->complete(request).value.dump(2) << std::endl;
        }
        if (auto account = engine->account()) {
            std::cerr << account->way << " · " << account->plan << " · " << rawValue(account->terms)
                      << (account->email ? " · " + *account->email : "") << "\n";
        }
        return 0;
    } catch (const std::exception& error) {
        std::cerr << ModelFailure::message(error) << "\n" << ModelFailure::detail(error) << "\n";
        return 1;
    }
}
