// The page deskview serves: plain HTML, a style sheet and a script, all here (no outside
// resources, no build step). The script takes the live channel's snapshot, applies its changes
// in order, draws every shown window from its record, and posts clicks, menu choices, list
// selections and keys back.
#include "tools/deskview/http_server.h"

namespace deskview {

// Holds the three texts that make up the browser side, which the HTTP server sends unchanged. The
// HTML is an empty frame; the script fills it from the live channel and posts input back, and the
// style sheet gives the elements it creates their look. The three are tied together by ids and
// class names, so renaming one means changing it in the others.
const char* const kPageHtml = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>deskview</title>
<link rel="stylesheet" href="/deskview.css">
<script src="/deskview.js" defer></script>
</head>
<body>
<div id="bar"><span id="state">connecting</span> &middot; click a window, then type: keys go to the
focused window (Enter, Esc, Tab, Alt+letter, F1...)</div>
<div id="desk" tabindex="0"></div>
</body>
</html>
)html";

// The desk is the origin for windows, and a client area is the origin for its controls, hence
// their relative or absolute positions. border-box makes a control's border part of the size the
// desktop reports. Rule order matters: frame and combo come after ctl with equal weight, so their
// visible overflow wins and the legend and open list can stick out. The menu bar's height and the
// dropdown's top are both 20px and must change together. The focus mark is an outline, which takes
// no room and so moves nothing.
const char* const kPageStyle = R"css(
body { margin: 0; font: 13px sans-serif; background: #3a6ea5; }
#bar { background: #222; color: #eee; padding: 4px 8px; }
#bar.lost { background: #a00; }
#desk { position: relative; width: 1024px; height: 768px; outline: none; }
.window { position: absolute; background: #c0c0c0; border: 2px outset #ddd;
  box-shadow: 2px 2px 6px rgba(0,0,0,.4); }
.title { background: #808080; color: #ddd; font-weight: bold; padding: 2px 4px; height: 16px;
  white-space: nowrap; overflow: hidden; cursor: default; }
.window.active > .title { background: #000080; color: #fff; }
.menubar { display: flex; background: #c0c0c0; border-bottom: 1px solid #808080; height: 20px; }
.menu { padding: 2px 8px; cursor: default; position: relative; white-space: nowrap; }
.menu.open, .menu:hover { background: #000080; color: #fff; }
.dropdown { position: absolute; left: 0; top: 20px; background: #c0c0c0; color: #000;
  border: 2px outset #ddd; z-index: 1000; min-width: 160px; }
.item { padding: 2px 16px 2px 20px; white-space: nowrap; position: relative; }
.item:hover { background: #000080; color: #fff; }
.item.checked::before { content: "\2713"; position: absolute; left: 5px; }
.item.sep { border-top: 1px solid #808080; margin: 3px 2px; padding: 0; height: 0; }
.client { position: relative; overflow: hidden; }
.ctl { position: absolute; box-sizing: border-box; overflow: hidden; white-space: nowrap; }
.push { background: #c0c0c0; border: 2px outset #eee; text-align: center; cursor: pointer;
  display: flex; align-items: center; justify-content: center; }
.push.default { border-color: #000; border-style: solid; border-width: 2px; }
.check, .option { display: flex; align-items: center; cursor: pointer; }
.check .box, .option .box { width: 11px; height: 11px; border: 1px solid #000; background: #fff;
  margin-right: 4px; flex: none; font-size: 10px; line-height: 11px; text-align: center; }
.option .box { border-radius: 50%; }
.frame { border: 1px solid #808080; overflow: visible; }
.frame > .legend { position: absolute; top: -8px; left: 6px; background: #c0c0c0; padding: 0 2px; }
.label { }
.edit { background: #fff; border: 2px inset #ddd; padding: 1px 2px; cursor: text; }
.edit.multi { white-space: pre-wrap; }
.list { background: #fff; border: 2px inset #ddd; overflow-y: auto; }
.list .row { padding: 0 2px; cursor: pointer; }
.list .row.sel { background: #000080; color: #fff; }
.combo { background: #fff; border: 2px inset #ddd; padding: 1px 18px 1px 2px; cursor: pointer;
  overflow: visible; }
.combo .arrow { position: absolute; right: 0; top: 0; width: 16px; bottom: 0; background: #c0c0c0;
  text-align: center; }
.combo .rows { position: absolute; top: 100%; left: -2px; right: -2px; background: #fff;
  border: 1px solid #000; z-index: 900; max-height: 160px; overflow-y: auto; }
.combo .row { padding: 0 2px; }
.combo .row.sel { background: #000080; color: #fff; }
.picture { background: #fff; border: 1px solid #808080; }
.other { border: 1px dashed #666; }
.disabled { color: #808080; cursor: default; }
.focus { outline: 1px dotted #000; outline-offset: -4px; }
.mnemonic { text-decoration: underline; }
)css";

// State flow: a snapshot replaces all of desk, so a reconnect needs no merging, and the later
// events each change one part of it. Handlers only call scheduleDraw, which folds a burst of
// events into one draw per animation frame. draw then throws away the old elements and rebuilds
// the desk, so nothing worth keeping may live in the elements; open menus and lists are therefore
// remembered by handle in view. On "ended" the EventSource is closed, as it would otherwise keep
// reconnecting by itself.
const char* const kPageScript = R"js(
"use strict";
// The desktop as the live channel tells it: records by handle, the top-level order, the focus.
const desk = { windows: new Map(), tops: [], focus: 0, active: 0 };
const view = { openMenu: 0, openCombo: 0, drawPending: false };
const WS_MINIMIZE = 0x20000000, MF_CHECKED = 0x8, MF_SEPARATOR = 0x800;

function scheduleDraw() {
  if (view.drawPending) return;
  view.drawPending = true;
  requestAnimationFrame(() => { view.drawPending = false; draw(); });
}

function setState(text, lost) {
  const state = document.getElementById("state");
  state.textContent = text;
  document.getElementById("bar").className = lost ? "lost" : "";
}

function connect() {
  const events = new EventSource("/events");
  events.addEventListener("snapshot", (e) => {
    const s = JSON.parse(e.data);
    desk.windows = new Map(s.windows.map((w) => [w.hwnd, w]));
    desk.tops = s.tops; desk.focus = s.focus; desk.active = s.active;
    setState("live", false);
    scheduleDraw();
  });
  events.addEventListener("window", (e) => {
    const w = JSON.parse(e.data); desk.windows.set(w.hwnd, w); scheduleDraw();
  });
  events.addEventListener("gone", (e) => {
    desk.windows.delete(JSON.parse(e.data).hwnd); scheduleDraw();
  });
  events.addEventListener("tops", (e) => { desk.tops = JSON.parse(e.data).tops; scheduleDraw(); });
  events.addEventListener("focus", (e) => {
    const f = JSON.parse(e.data); desk.focus = f.focus; desk.active = f.active; scheduleDraw();
  });
  events.addEventListener("ended", () => {
    setState("the desktop went away", true); events.close();
  });
  events.onerror = () => { if (events.readyState !== EventSource.OPEN) setState("reconnecting", true); };
}

// ---- input: one request at a time, in order ----
let sending = Promise.resolve();
function send(params) {
  const query = new URLSearchParams(params).toString();
  sending = sending.then(() => fetch("/input?" + query, { method: "POST" }))
    .then((r) => { if (!r.ok) r.text().then((t) => setState(t.trim(), false)); })
    .catch(() => setState("input not delivered", true));
  return sending;
}

// ---- drawing ----
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A caption with its "&" letter underlined ("&&" is one "&").
function caption(text) {
  const span = el("span", "cap");
  for (let i = 0; i < text.length; ++i) {
    if (text[i] === "&" && i + 1 < text.length) {
      ++i;
      if (text[i] !== "&") { span.appendChild(el("span", "mnemonic", text[i])); continue; }
    }
    span.appendChild(document.createTextNode(text[i]));
  }
  return span;
}
function plain(text) { return text.replace(/&(.)/g, "$1"); }

function isMenu(w) { return w.cls.toLowerCase() === "#32768"; }

function draw() {
  const root = document.getElementById("desk");
  root.replaceChildren();
  const tops = desk.tops.slice().reverse();  // topmost last, drawn over the others
  tops.forEach((hwnd, z) => {
    const w = desk.windows.get(hwnd);
    if (w && (w.style & WS_MINIMIZE) === 0) root.appendChild(drawTop(w, z));
  });
}

function drawTop(w, z) {
  const win = el("div", "window" + (w.hwnd === desk.active ? " active" : ""));
  win.dataset.hwnd = w.hwnd; win.dataset.cls = w.cls; win.dataset.caption = w.text;
  win.style.left = w.x + "px"; win.style.top = w.y + "px"; win.style.zIndex = z + 1;
  const title = el("div", "title", w.text);
  title.addEventListener("mousedown", (e) => { e.preventDefault(); send({ action: "activate", hwnd: w.hwnd }); focusDesk(); });
  win.appendChild(title);
  const kids = w.children.map((h) => desk.windows.get(h)).filter((k) => k);
  const menus = kids.filter(isMenu);
  if (menus.length) win.appendChild(drawMenuBar(menus));
  const client = el("div", "client");
  client.style.width = w.w + "px"; client.style.height = w.h + "px";
  if (w.disabled) client.classList.add("disabled");
  kids.filter((k) => !isMenu(k)).forEach((k) => client.appendChild(drawControl(k)));
  win.appendChild(client);
  return win;
}

function drawMenuBar(menus) {
  const bar = el("div", "menubar");
  for (const m of menus) {
    const item = el("div", "menu" + (view.openMenu === m.hwnd ? " open" : "") + (m.disabled ? " disabled" : ""));
    item.dataset.hwnd = m.hwnd; item.dataset.caption = m.text;
    item.appendChild(caption(m.text));
    item.addEventListener("mousedown", (e) => {
      e.preventDefault(); e.stopPropagation();
      const items = m.children.map((h) => desk.windows.get(h)).filter((k) => k);
      if (!items.length) { if (!m.disabled) send({ action: "menu", hwnd: m.hwnd }); view.openMenu = 0; }
      else view.openMenu = view.openMenu === m.hwnd ? 0 : m.hwnd;
      scheduleDraw(); focusDesk();
    });
    if (view.openMenu === m.hwnd) item.appendChild(drawDropdown(m));
    bar.appendChild(item);
  }
  return bar;
}

function drawDropdown(m) {
  const list = el("div", "dropdown");
  for (const h of m.children) {
    const it = desk.windows.get(h);
    if (!it) continue;
    if (it.style & MF_SEPARATOR) { list.appendChild(el("div", "item sep")); continue; }
    const row = el("div", "item" + ((it.style & MF_CHECKED) ? " checked" : "") + (it.disabled ? " disabled" : ""));
    row.dataset.hwnd = it.hwnd; row.dataset.caption = it.text;
    row.appendChild(caption(it.text));
    row.addEventListener("mousedown", (e) => {
      e.preventDefault(); e.stopPropagation();
      if (it.disabled) return;
      view.openMenu = 0; scheduleDraw();
      send({ action: "menu", hwnd: it.hwnd }); focusDesk();
    });
    list.appendChild(row);
  }
  return list;
}

function place(e, w) {
  e.style.left = w.x + "px"; e.style.top = w.y + "px";
  e.style.width = w.w + "px"; e.style.height = w.h + "px";
}

function clickable(e, w) {
  e.addEventListener("mousedown", (ev) => {
    ev.preventDefault(); ev.stopPropagation();
    view.openMenu = 0;
    if (!w.disabled) send({ action: "click", hwnd: w.hwnd });
    focusDesk();
  });
}

function drawControl(w) {
  const cls = w.cls.toLowerCase();
  const type = w.style & 0x0F;
  let e;
  if (cls === "button" && type === 7) {
    e = el("div", "ctl frame");
    e.appendChild(el("span", "legend")).appendChild(caption(w.text));
  } else if (cls === "button" && (type === 2 || type === 3 || type === 5 || type === 6 || type === 4 || type === 9)) {
    const option = type === 4 || type === 9;
    e = el("div", "ctl " + (option ? "option" : "check"));
    const mark = w.value === 1 ? (option ? "\u25CF" : "\u2713") : w.value === 2 ? "\u25A0" : "";
    e.appendChild(el("span", "box", mark));
    e.appendChild(caption(w.text));
    e.dataset.value = w.value === undefined ? "" : w.value;
    clickable(e, w);
  } else if (cls === "button") {
    e = el("div", "ctl push" + (type === 1 ? " default" : ""));
    e.appendChild(caption(w.text));
    clickable(e, w);
  } else if (cls === "static" && w.drawing) {
    e = el("div", "ctl picture");
    e.appendChild(drawPicture(w));
  } else if (cls === "static") {
    e = el("div", "ctl label");
    e.appendChild(caption(w.text));
    const align = w.style & 0x3;
    if (align === 1) e.style.textAlign = "center";
    if (align === 2) e.style.textAlign = "right";
  } else if (cls === "edit") {
    e = el("div", "ctl edit" + ((w.style & 0x4) ? " multi" : ""), w.text);
    clickable(e, w);
  } else if (cls === "listbox") {
    e = el("div", "ctl list");
    (w.items || []).forEach((text, i) => {
      const row = el("div", "row" + (i === w.selected ? " sel" : ""), text);
      row.dataset.index = i;
      row.addEventListener("mousedown", (ev) => {
        ev.preventDefault(); ev.stopPropagation();
        if (!w.disabled) send({ action: "select", hwnd: w.hwnd, index: i });
        focusDesk();
      });
      e.appendChild(row);
    });
  } else if (cls === "combobox") {
    e = el("div", "ctl combo", w.text);
    e.appendChild(el("span", "arrow", "\u25BE"));
    if (view.openCombo === w.hwnd) {
      const rows = el("div", "rows");
      (w.items || []).forEach((text, i) => {
        const row = el("div", "row" + (i === w.selected ? " sel" : ""), text);
        row.dataset.index = i;
        row.addEventListener("mousedown", (ev) => {
          ev.preventDefault(); ev.stopPropagation();
          view.openCombo = 0; scheduleDraw();
          send({ action: "select", hwnd: w.hwnd, index: i }); focusDesk();
        });
        rows.appendChild(row);
      });
      e.appendChild(rows);
    }
    e.addEventListener("mousedown", (ev) => {
      ev.preventDefault(); ev.stopPropagation();
      if (w.disabled) return;
      view.openCombo = view.openCombo === w.hwnd ? 0 : w.hwnd;
      send({ action: "click", hwnd: w.hwnd }); scheduleDraw(); focusDesk();
    });
  } else {
    e = el("div", "ctl other", w.text);
    clickable(e, w);
  }
  place(e, w);
  e.dataset.hwnd = w.hwnd; e.dataset.cls = w.cls; e.dataset.caption = w.text;
  if (w.disabled) e.classList.add("disabled");
  if (w.hwnd === desk.focus) e.classList.add("focus");
  for (const h of w.children) {
    const k = desk.windows.get(h);
    if (k && !isMenu(k)) e.appendChild(drawControl(k));
  }
  return e;
}

// A picture box's drawing: "print X Y TEXT" and "line X1 Y1 X2 Y2" in twips, 15 a pixel.
function drawPicture(w) {
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("width", w.w); svg.setAttribute("height", w.h);
  for (const step of w.drawing) {
    const parts = step.split(" ");
    if (parts[0] === "line" && parts.length >= 5) {
      const line = document.createElementNS(ns, "line");
      ["x1", "y1", "x2", "y2"].forEach((a, i) => line.setAttribute(a, Number(parts[i + 1]) / 15));
      line.setAttribute("stroke", "#000");
      svg.appendChild(line);
    } else if (parts[0] === "print" && parts.length >= 3) {
      const text = document.createElementNS(ns, "text");
      text.setAttribute("x", Number(parts[1]) / 15);
      text.setAttribute("y", Number(parts[2]) / 15 + 12);
      text.textContent = parts.slice(3).join(" ");
      svg.appendChild(text);
    }
  }
  return svg;
}

// ---- keys: the browser's keys in send-keys notation ----
const named = { Enter: "ENTER", Escape: "ESC", Tab: "TAB", Backspace: "BS", Delete: "DEL",
  Insert: "INS", Home: "HOME", End: "END", PageUp: "PGUP", PageDown: "PGDN", ArrowUp: "UP",
  ArrowDown: "DOWN", ArrowLeft: "LEFT", ArrowRight: "RIGHT" };
for (let i = 1; i <= 16; ++i) named["F" + i] = "F" + i;

function keysOf(e) {
  let prefix = (e.shiftKey ? "+" : "") + (e.ctrlKey ? "^" : "") + (e.altKey ? "%" : "");
  if (named[e.key]) return prefix + "{" + named[e.key] + "}";
  if (e.key.length !== 1) return "";
  if (!e.ctrlKey && !e.altKey) prefix = "";  // the character says it
  let c = e.key;
  if (e.ctrlKey || e.altKey) c = c.toLowerCase();
  return prefix + ("+^%~(){}[]".includes(c) ? "{" + c + "}" : c);
}

function focusDesk() { document.getElementById("desk").focus({ preventScroll: true }); }

document.addEventListener("keydown", (e) => {
  if (e.key === "Alt" || e.key === "Shift" || e.key === "Control" || e.key === "Meta") return;
  const keys = keysOf(e);
  if (!keys) return;
  e.preventDefault();
  view.openMenu = 0; view.openCombo = 0;
  send({ action: "keys", keys: keys });
});
document.addEventListener("mousedown", () => {
  if (view.openMenu || view.openCombo) { view.openMenu = 0; view.openCombo = 0; scheduleDraw(); }
});

connect();
focusDesk();
)js";

}  // namespace deskview
