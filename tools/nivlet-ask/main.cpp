// nivlet-ask: sends one question through a chosen model back-end and prints what comes back,
// so a reader with an API key or a signed-in `claude` or `codex` tool can try the connection.
//
//   nivlet-ask [--engine api|claude|codex] [--cli PATH] [--model M] [--effort E] [--system S]
//              [--stream] [--send-secrets] [--api-base URL] QUESTION...
//
// The API key is read from ANTHROPIC_API_KEY, never from the command line. --api-base points
// the API engine elsewhere (https, or http on the loopback interface for a local stand-in).
#include <iostream>
#include <memory>
#include <string>

#include "CommandLine.h"
#include "FailureLines.h"
#include "ReaderConnection.h"
#include "platform/StringCopyWarnings.h"
#include "writers/ReplySchema.h"

using namespace nivlet;

namespace {

constexpr const char* usage =
    "usage: nivlet-ask [--engine api|claude|codex] [--cli PATH] [--model M] [--effort E] [--system S]\n"
    "                  [--stream] [--send-secrets] [--api-base URL] [--] QUESTION...\n"
    "\n"
    "Sends QUESTION through a model back-end and prints the reply. api (the default) reads the key\n"
    "from ANTHROPIC_API_KEY; claude and codex use the signed-in tool at PATH, else the newest one\n"
    "found, and with --stream print each event as it comes (the API engine does not stream). Text\n"
    "that looks like it holds a credential is not sent unless --send-secrets is given. \"--\" ends\n"
    "the options, for a question that begins with \"-\".\n";

struct Question {
    tools::ConnectionOptions connection;
    std::string effort = "medium";
    std::string system = "Answer briefly.";
    bool streaming = false;
    std::string text;
};

Question question(tools::Arguments in) {
    Question asked;
    NIVLET_IGNORE_STRING_COPY_WARNINGS
    while (!in.done()) {
        if (asked.connection.take(in)) continue;
        if (auto effort = in.value("--effort")) asked.effort = *effort;
        else if (auto system = in.value("--system")) asked.system = *system;
        else if (in.flag("--stream")) asked.streaming = true;
        else asked.text += (asked.text.empty() ? "" : " ") + in.word();
    }
    NIVLET_RESTORE_WARNINGS
    if (asked.text.empty()) throw tools::UsageFault{"no question given"};
    asked.connection.checkEngine();
    // Only the command-line tools stream; the API engine would refuse every such request.
    if (asked.streaming && asked.connection.engine == "api")
        throw tools::UsageFault{"--stream needs --engine claude or --engine codex"};
    return asked;
}

int ask(const Question& asked) {
    const std::string& engineName = asked.connection.engine;
    ModelConnection connection = ModelConnection::apiKey("");
    try {
        connection = asked.connection.connection();
    } catch (const ConfigurationError& error) {
        std::cerr << "nivlet-ask: " << tools::shown(error.what()) << "\n";
        return 1;
    }
    try {
        const std::shared_ptr<const ModelEngine> engine =
            (asked.connection.confirmed ? connection.confirmingSecrets() : connection)
                .screenedEngine(HTTPSession::shared(), 1.0);
        ModelRequest request;
        request.model = asked.connection.chosenModel();
        request.system = asked.system;
        request.prompt = asked.text;
        request.effort = asked.effort;
        request.maxTokens = 4096;
        request.timeout = 600;
        request.retriesTimeouts = true;
        if (asked.streaming) {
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
        tools::showFailure(std::cerr, "nivlet-ask", error, engineName);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const tools::Tool tool("nivlet-ask", usage);
    return tool.run([&] {
        const Question asked = question(tools::Arguments(argc, argv));
        return tools::modelWork([&] { return ask(asked); });
    });
}
