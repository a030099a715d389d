#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "system/ScriptFolder.h"

namespace nivlet::test {

// A stand-in for the `claude` or `codex` tool: a shell script that writes down how it was
// started (arguments, working folder and what it holds, environment, standard input, the run
// files its arguments name) and then plays back a recorded answer.
class FakeTool {
public:
    // `answer` is shell text run after the recording (print lines, sleep, exit).
    explicit FakeTool(const std::string& answer) {
        const std::string record = folder.path().string() + "/record";
        std::filesystem::create_directories(record);
        executable = folder.script("tool", "D='" + record + "'\n" + R"SH(
: > "$D/args"
prev=
for a in "$@"; do
  printf '%s\n' "$a" >> "$D/args"
  case "$prev" in
    --system-prompt-file) cat "$a" > "$D/system" ;;
    --mcp-config) cat "$a" > "$D/mcp"; stat -c %a "$a" > "$D/mcp.mode" ;;
    --output-schema) cat "$a" > "$D/schema"; printf '%s' "$a" > "$D/schema.path" ;;
  esac
  prev=$a
done
pwd > "$D/cwd"
ls -A > "$D/cwd.list"
env | sort > "$D/env"
if [ -n "$CODEX_HOME" ]; then
  cat "$CODEX_HOME/config.toml" > "$D/config"
  stat -c %a "$CODEX_HOME/config.toml" > "$D/config.mode"
  readlink "$CODEX_HOME/auth.json" > "$D/auth"
fi
cat > "$D/stdin"
)SH" + answer);
        recordFolder = record;
    }

    // A recorded file's text ("args", "cwd", "stdin", "system", "mcp", "config", ...).
    std::string recorded(const std::string& name) const {
        std::ifstream in(recordFolder / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> lines(const std::string& name) const {
        std::vector<std::string> list;
        std::stringstream text(recorded(name));
        for (std::string line; std::getline(text, line);) list.push_back(line);
        return list;
    }
    std::string trimmed(const std::string& name) const {
        std::string text = recorded(name);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    ScriptFolder folder;
    std::filesystem::path executable;
    std::filesystem::path recordFolder;
};

// Shell text that prints `lines` one per line on standard output.
inline std::string printing(const std::vector<std::string>& lines) {
    std::string text = "cat <<'END_OF_LINES'\n";
    for (const std::string& line : lines) text += line + "\n";
    return text + "END_OF_LINES\n";
}

// The answer the fake tools' replies carry: one string field.
struct Answer {
    std::string answer;
    static Answer fromJson(const nlohmann::json& value) { return {value.at("answer")}; }
};

}  // namespace nivlet::test
