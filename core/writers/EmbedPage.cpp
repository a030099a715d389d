#include "writers/EmbedPage.h"

#include "model/FigurePage.h"

namespace nivlet {

namespace {

// While an element still has the class "source" its raw text shows, monospaced, top left.
constexpr std::string_view sourceStyle =
    ".source { font: 12px/1.5 var(--mono); color: var(--muted); white-space: pre-wrap; overflow: hidden; "
    "align-items: flex-start !important; justify-content: flex-start !important; }";

std::string escapedForPage(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

std::string asset(std::string_view path) { return std::string(FigurePage::assetOrigin) + std::string(path); }

constexpr std::string_view formulaScript =
    "\"></script>\n<script>(() => { const element = document.querySelector('.math'); try { "
    "katex.render(element.textContent, element, {displayMode: true, throwOnError: false}); "
    "element.classList.remove('source'); } catch (e) {} })();</script>";

constexpr std::string_view diagramScript =
    "\"></script>\n<script>(async () => { try { const css = getComputedStyle(document.documentElement); "
    "const v = (name) => css.getPropertyValue(name).trim(); mermaid.initialize({startOnLoad: false, "
    "securityLevel: 'strict', theme: 'base', fontFamily: v('--sans'), themeVariables: {primaryColor: "
    "v('--gold'), primaryTextColor: v('--ink'), primaryBorderColor: v('--ink'), lineColor: v('--ink'), "
    "textColor: v('--ink'), secondaryColor: v('--teal'), tertiaryColor: v('--moss'), fontSize: '14px'}}); "
    "const element = document.querySelector('.mermaid'); const { svg } = await mermaid.render('drawn', "
    "element.textContent); element.classList.remove('source'); element.innerHTML = svg; const drawn = "
    "element.querySelector('svg'); const style = document.createElementNS('http://www.w3.org/2000/svg', "
    "'style'); style.textContent = '.node rect, .node polygon, .node circle, .node ellipse, .node path, "
    ".actor, .cluster rect, .note, .classGroup rect, .entityBox, .stateGroup rect, .state-note rect, "
    "rect.task { fill: var(--gold-soft) !important; stroke: var(--ink) !important; } .edgeLabel, .edgeLabel "
    "p, .labelBkg { background: var(--page, transparent) !important; }'; drawn.insertBefore(style, "
    "drawn.firstChild); } catch (e) {} })();</script>";

}  // namespace

std::string EmbedPage::source(Block::Embed embed, std::string_view text, bool large) {
    switch (embed) {
        case Block::Embed::mermaid: {
            std::string out = "<style>" + std::string(sourceStyle) +
                              " .mermaid { margin: 0; height: 100%; display: flex; align-items: center; "
                              "justify-content: center; } .mermaid svg { max-width: 100%; max-height: 100%; "
                              "height: auto; fill: none; } ";
            if (large) out += ".mermaid svg { width: 100%; height: 100%; max-width: 100% !important; }";
            out += "</style>\n<pre class=\"mermaid source\">" + escapedForPage(text) + "</pre>\n<script src=\"" +
                   asset("/mermaid/mermaid.min.js");
            return out + std::string(diagramScript);
        }
        case Block::Embed::math: {
            const std::string base = asset("/katex/katex.min");
            return "<link rel=\"stylesheet\" href=\"" + base + ".css\">\n<style>" + std::string(sourceStyle) +
                   " .math { height: 100%; display: flex; align-items: center; justify-content: center; color: "
                   "var(--ink); font-size: " +
                   (large ? "2.2em" : "1.15em") + "; } .math .katex-display { margin: 0; }</style>\n<div class=\"math source\">" +
                   escapedForPage(text) + "</div>\n<script src=\"" + base + ".js" + std::string(formulaScript);
        }
        case Block::Embed::html:
            if (!large) return std::string(text);
            return "<style>html, body { height: 100%; } body > svg { width: 100%; height: 100%; max-height: 100vh; }</style>" +
                   std::string(text);
    }
    return std::string(text);
}

}  // namespace nivlet
