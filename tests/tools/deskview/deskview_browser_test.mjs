// deskview in a browser: the system's chromium, driven through playwright-core, against a
// deskview of a private desktop where the program runs (deskview_browser_test.sh starts them).
// Every wait is bounded; a failed check ends the run with status 1.
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import http from "node:http";
import path from "node:path";

const require = createRequire(path.join(process.env.DESKVIEW_MODULES, "package.json"));
const { chromium } = require("playwright-core");

const url = process.env.DESKVIEW_URL;
const deskctl = process.env.DESKCTL;
const artefacts = process.env.ARTEFACTS;
const base = new URL(url).origin;
const limit = 10000;

function check(condition, what) {
  if (!condition) throw new Error("failed: " + what);
}

// The caption of a desktop window as deskctl reads it (the first line of deskctl text).
function desktopText(hwnd) {
  return execFileSync(deskctl, ["text", String(hwnd)], { encoding: "latin1" }).split("\n")[0];
}

async function until(condition, what) {
  const deadline = Date.now() + limit;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) throw new Error("timed out waiting for " + what);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// The status of a plain request (node:http, which lets a test send any Host and Origin).
function status(target, options) {
  return new Promise((resolve, reject) => {
    const request = http.request(base + target, { method: options.method || "GET", headers: options.headers || {} },
      (response) => { response.resume(); resolve(response.statusCode); });
    request.on("error", reject);
    request.setTimeout(limit, () => request.destroy(new Error("no answer to " + target)));
    request.end();
  });
}

async function refusals(cookie) {
  const right = base;
  const table = [
    ["the page without the token", "/", {}, 401],
    ["the page with a wrong token", "/?token=" + "0".repeat(64), {}, 401],
    ["the live channel without the token", "/events", {}, 401],
    ["input without the token", "/input?action=keys&keys=x", { method: "POST", headers: { Origin: right } }, 401],
    ["input with the token from a foreign page", "/input?action=keys&keys=x",
      { method: "POST", headers: { Origin: "http://evil.example", Cookie: cookie } }, 403],
    ["input with the token and no Origin", "/input?action=keys&keys=x",
      { method: "POST", headers: { Cookie: cookie } }, 403],
    ["the live channel for a foreign page", "/events",
      { headers: { Origin: "http://evil.example", Cookie: cookie } }, 403],
    ["the page under a foreign host name", "/",
      { headers: { Host: "evil.example", Cookie: cookie } }, 403],
    ["the token in the query of the input", "/input?action=keys&keys=x&token=" + new URL(url).searchParams.get("token"),
      { method: "POST", headers: { Origin: right } }, 401],
  ];
  for (const [what, target, options, expected] of table) {
    const got = await status(target, options);
    check(got === expected, `${what}: ${got}, not ${expected}`);
  }
}

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
try {
  const context = await browser.newContext({ viewport: { width: 1100, height: 820 } });
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  await page.goto(url);
  check(!page.url().includes("token="), "the token left the address bar: " + page.url());
  const cookies = await context.cookies();
  check(cookies.length === 1 && cookies[0].httpOnly && cookies[0].sameSite === "Strict",
    "one HttpOnly SameSite=Strict cookie: " + JSON.stringify(cookies));
  await refusals(`${cookies[0].name}=${cookies[0].value}`);

  // The main window with its captions.
  const main = page.locator('.window[data-caption="Veltrex Duvivez"]');
  await main.waitFor({ timeout: limit });
  await main.locator(".title", { hasText: "Veltrex Duvivez" }).waitFor({ timeout: limit });
  for (const text of ["Directories", "Mode", "Start", "Convert File...", "Exit"])
    await main.locator(".ctl", { hasText: text }).first().waitFor({ timeout: limit });
  await main.locator('.menu[data-caption="&File"]').waitFor({ timeout: limit });
  await main.screenshot({ path: path.join(artefacts, "deskview-main-window.png") });

  // A menu item opens its dialog; typing into its text box changes the control on the desktop.
  await main.locator('.menu[data-caption="Op&tions"]').click();
  await main.locator('.item[data-caption="&Options..."]').click();
  const options = page.locator('.window[data-caption="Nimbrel Maker - Options"]');
  await options.waitFor({ timeout: limit });
  const edit = options.locator(".edit");
  await edit.waitFor({ timeout: limit });
  const hwnd = await edit.getAttribute("data-hwnd");
  const before = desktopText(hwnd);
  await edit.click();
  await options.locator(".edit.focus").waitFor({ timeout: limit });
  await page.keyboard.press("End");
  await page.keyboard.type("x9");
  await until(() => desktopText(hwnd) === before + "x9", `the text box to read "${before}x9" (deskctl)`);
  await options.locator(".edit", { hasText: before + "x9" }).waitFor({ timeout: limit });
  await options.locator(".push", { hasText: "Cancel" }).click();
  await options.waitFor({ state: "detached", timeout: limit });

  // A message box the program raises appears and is answered from the page: by a click, then
  // (the second time) by Enter. In a fresh world the input and output locations are both the
  // current directory, so Start is refused with a box.
  for (const answer of ["click", "Enter"]) {
    await main.locator(".push", { hasText: "Start" }).click();
    const box = page.locator('.window[data-cls="#32770"]');
    await box.waitFor({ timeout: limit });
    await box.locator(".ctl", { hasText: "cannot be used as the input directory" }).waitFor({ timeout: limit });
    if (answer === "click") await box.locator(".push", { hasText: "OK" }).click();
    else await page.keyboard.press("Enter");
    await box.waitFor({ state: "detached", timeout: limit });
  }
  check(problems.length === 0, "no script errors on the page: " + problems.join("; "));
  console.log("deskview_browser_test.mjs: all checks passed");
} finally {
  await browser.close();
}
