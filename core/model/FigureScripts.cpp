#include "model/FigureScripts.h"

namespace nivlet {

const std::string_view FigureScripts::bridge = R"JS((() => {
const framed = window.parent !== window;
const post = (message) => {
  if (framed) { window.parent.postMessage(message, '*'); return; }
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[BRIDGE.handler];
  if (handler) handler.postMessage(message);
};
const height = () => post({kind: 'height', h: Math.ceil(document.documentElement.getBoundingClientRect().height)});
const within = (element, names) => {
  for (let e = element; e; e = e.parentElement) if (names.has(e.localName.toLowerCase())) return true;
  return false;
};
const cites = () => {
  for (const element of document.querySelectorAll('[data-cite]')) {
    const ids = element.getAttribute('data-cite').split(/\s+/).filter(Boolean);
    element.addEventListener('mouseenter', () => post({kind: 'cite', ids}));
    element.addEventListener('mouseleave', () => post({kind: 'cite', ids: []}));
  }
};
const lost = (colour) => {
  const n = (colour.match(/[\d.]+/g) || []).map(Number);
  if (n.length < 3) return false;
  const [r, g, b] = n;
  const a = n.length > 3 ? n[3] : 1;
  if (!(a >= 0.5) || Math.max(r, g, b) - Math.min(r, g, b) > 40) return false;
  const mean = (r + g + b) / 3;
  return BRIDGE.dark ? mean < 70 : mean > 235;
};
const unseen = new Set(['mask', 'clippath', 'script', 'style']);
const legible = () => {
  for (const element of document.body.querySelectorAll('*')) {
    if (within(element, unseen)) continue;
    const svg = element instanceof SVGElement;
    const tag = element.localName.toLowerCase();
    if ((!svg || tag === 'text' || tag === 'tspan') && !BRIDGE.dark) continue;
    const style = getComputedStyle(element);
    for (const property of svg ? ['fill', 'stroke'] : ['color'])
      if (lost(style.getPropertyValue(property))) element.style.setProperty(property, 'var(--ink)');
  }
};
const apart = new Set(['defs', 'marker', 'clippath', 'mask', 'pattern', 'symbol']);
const draw = () => {
  const stagger = BRIDGE.stagger;
  const shapes = [...document.querySelectorAll('svg path, svg line, svg polyline, svg polygon, svg rect, svg circle, svg ellipse')]
    .filter((shape) => !within(shape.parentElement, apart) && shape.getClientRects().length > 0);
  shapes.forEach((shape, i) => {
    const delay = i * stagger;
    const style = getComputedStyle(shape);
    const stroked = style.stroke !== 'none' && parseFloat(style.strokeWidth) > 0;
    let length = NaN;
    if (stroked && style.strokeDasharray === 'none' && typeof shape.getTotalLength === 'function')
      try { length = shape.getTotalLength(); } catch (e) {}
    if (Number.isFinite(length)) {
      const marker = shape.getAttribute('marker-end');
      shape.removeAttribute('marker-end');
      shape.style.strokeDasharray = String(length);
      const run = shape.animate([{strokeDashoffset: length}, {strokeDashoffset: 0}],
        {duration: 260, easing: 'cubic-bezier(.42,0,.58,1)', fill: 'backwards', delay});
      run.onfinish = () => {
        shape.style.removeProperty('stroke-dasharray');
        if (marker !== null) shape.setAttribute('marker-end', marker);
      };
    } else if (stroked) {
      shape.animate([{opacity: 0}, {opacity: 1}], {duration: 240, easing: 'ease-out', fill: 'backwards', delay});
    }
    if (style.fill !== 'none')
      shape.animate([{fillOpacity: 0}, {fillOpacity: 1}],
        {duration: 300, easing: 'ease-out', fill: 'backwards', delay: stroked ? delay + 220 : delay});
  });
  const late = shapes.length * stagger + 120;
  const still = new Set(['svg', 'script', 'style']);
  const words = [...document.querySelectorAll('svg text'),
    ...[...document.body.children].filter((child) => !still.has(child.localName.toLowerCase()))];
  for (const element of words)
    element.animate([{opacity: 0}, {opacity: 1}], {duration: 320, easing: 'ease-out', fill: 'backwards', delay: late});
};
new ResizeObserver(height).observe(document.documentElement);
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', cites); else cites();
window.addEventListener('load', () => {
  document.body.classList.remove('wait');
  legible();
  height();
  if (BRIDGE.draw) draw();
});
})();)JS";

const std::string_view FigureScripts::relay = R"JS((() => {
const frame = document.getElementById('figure');
const known = new Set(IDS);
const post = (message) => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[NAME];
  if (handler) handler.postMessage(message);
};
window.addEventListener('message', (event) => {
  if (event.source !== frame.contentWindow) return;
  const data = event.data;
  if (data === null || typeof data !== 'object') return;
  if (data.kind === 'height') {
    const h = data.h;
    if (Number.isInteger(h) && h >= 0 && h <= MOST) post({kind: 'height', h});
  } else if (data.kind === 'cite') {
    const ids = data.ids;
    if (Array.isArray(ids) && ids.length <= known.size && ids.every((id) => typeof id === 'string' && known.has(id)))
      post({kind: 'cite', ids: ids.slice()});
  }
});
})();)JS";

}  // namespace nivlet
