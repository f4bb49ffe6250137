// axe-core and the width at a phone's screen on the pages of a served site, in
// one headless Chromium driven by playwright-core, several pages at a time.
// Each page is loaded in a viewport 400 px wide (or --width); its width is
// the widest of the document's scrolling boxes, and axe-core runs on it with
// its default rules.
//
// usage: node pages.mjs --modules DIR --chromium PATH --work DIR --root URL --site DIR
//                       [--sources DIR] [--contexts N] [--sample N] [--width PX] [--json FILE] [PAGE...]
// Every HTML file below --site is checked; with --sample N, the files at the
// top of the site and N of the others spread evenly over the order of their
// paths (the same pages for the same site, from every folder). --sources names
// the folder the site was built from: a file of the site that is byte for byte
// the file at its path there is a copy of the sources' own web page, as their
// author wrote it, and is left out (counted, not checked). A PAGE given is
// checked too ("search.html?q=amiga"). Exit status 0 when no page has a
// serious or critical violation and none is wider than the screen; otherwise
// 1 for a violation, 4 for a page too wide, 5 for both; 2 when the browser
// could not run.
import { lstatSync, readFileSync, readdirSync, realpathSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import { loadModule, readArguments } from './web_tools.mjs';

const args = readArguments(process.argv.slice(2),
    ['modules', 'chromium', 'work', 'root', 'site', 'sources', 'contexts', 'sample', 'width', 'json']);
const { chromium } = await loadModule(args.modules, 'playwright-core/index.mjs');
const axeSource = readFileSync(join(args.modules, 'axe-core/axe.min.js'), 'utf8');
const contexts = Number(args.contexts ?? 6);
const sample = args.sample === undefined ? Infinity : Number(args.sample);
const width = Number(args.width ?? 400);
const kFailingImpacts = ['serious', 'critical'];

// The site's pages in the order of their paths.
function listPages(site) {
    const pages = [];
    const walk = (folder) => {
        for (const entry of readdirSync(folder, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
            const path = join(folder, entry.name);
            if (entry.isDirectory())
                walk(path);
            else if (entry.isFile() && /\.html?$/i.test(entry.name))
                pages.push(relative(site, path));
        }
    };
    walk(site);
    return pages;
}

// Whether the page is a copy of the sources' own: the same bytes as the file at
// its path under --sources. Only a plain file inside that folder counts; what a
// link there leads to is no file of the sources.
const sourcesRoot = args.sources === undefined ? undefined : realpathSync(args.sources);
function isCopy(page) {
    if (sourcesRoot === undefined)
        return false;
    const theirs = join(sourcesRoot, page);
    try {
        if (!lstatSync(theirs).isFile() || !realpathSync(theirs).startsWith(sourcesRoot + sep))
            return false;
        const ours = join(args.site, page);
        return lstatSync(ours).size === lstatSync(theirs).size && readFileSync(ours).equals(readFileSync(theirs));
    } catch {
        return false;
    }
}

const kindOf = (path) => (path.includes('/') ? 'page' : 'top');

// The pages to check, and the copies left out.
function chosenPages() {
    const all = listPages(args.site);
    const copies = all.filter(isCopy);
    const left = new Set(copies);
    const own = all.filter((page) => !left.has(page));
    const chosen = own.filter((page) => !page.includes('/')).map((page) => ({ page, kind: 'top' }));
    const others = own.filter((page) => page.includes('/'));
    const count = Math.min(sample, others.length);
    for (let i = 0; i < count; ++i)
        chosen.push({ page: others[Math.floor(i * others.length / count)], kind: 'page' });
    for (const page of args.rest) {
        const query = page.includes('?') ? page.slice(page.indexOf('?') + 1) : undefined;
        const path = query === undefined ? page : page.slice(0, page.indexOf('?'));
        if (!chosen.some((c) => c.page === page))
            chosen.push({ page, query, kind: kindOf(path) });
    }
    return { chosen, copies };
}

// A page's address: its path's parts escaped, so that a file named "?.html"
// is asked for as itself; only a page given with a query keeps its "?".
function addressOf({ page, query }) {
    const path = query === undefined ? page : page.slice(0, page.indexOf('?'));
    const escaped = path.split('/').map(encodeURIComponent).join('/');
    return new URL(escaped + (query === undefined ? '' : '?' + query), args.root).href;
}

async function checkPage(tab, item) {
    const { page, kind } = item;
    // A page that fetches its content after loading (the search with a
    // query) is read when the network has gone quiet.
    await tab.goto(addressOf(item), { waitUntil: item.query !== undefined ? 'networkidle' : 'load', timeout: 60000 });
    const wide = await tab.evaluate(() => Math.max(document.documentElement.scrollWidth,
        document.body ? document.body.scrollWidth : 0,
        document.scrollingElement ? document.scrollingElement.scrollWidth : 0));
    await tab.addScriptTag({ content: axeSource });
    const violations = await tab.evaluate(async () => {
        const result = await window.axe.run(document, { resultTypes: ['violations'] });
        return result.violations.map((v) => ({
            id: v.id, impact: v.impact, nodes: v.nodes.length,
            targets: v.nodes.slice(0, 3).map((n) => n.target.join(' ')),
        }));
    });
    return { page, kind, width: wide, violations };
}

const { chosen: pages, copies } = chosenPages();
const flags = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
if (process.getuid() === 0)
    flags.push('--no-sandbox');
let browser;
try {
    // playwright gives the browser a new profile of its own.
    browser = await chromium.launch({ executablePath: args.chromium, headless: true, args: flags });
} catch (error) {
    console.log(`Chromium could not start: ${error.message}`);
    process.exit(2);
}

const started = Date.now();
const results = [];
const failures = [];
let next = 0;
async function worker() {
    const context = await browser.newContext({ viewport: { width, height: 800 } });
    let tab = await context.newPage();
    while (next < pages.length) {
        const item = pages[next++];
        try {
            results.push(await checkPage(tab, item));
            if (results.length % 1000 === 0)
                console.error(`${results.length} of ${pages.length} pages in ${((Date.now() - started) / 1000).toFixed(0)} s`);
        } catch (error) {
            failures.push(`${item.page}: not checked: ${error.message.split('\n')[0]}`);
            await tab.close().catch(() => {});
            tab = await context.newPage();
        }
    }
    await context.close();
}
await Promise.all(Array.from({ length: Math.min(contexts, pages.length) }, worker));
await browser.close();
const seconds = (Date.now() - started) / 1000;

results.sort((a, b) => (a.page < b.page ? -1 : 1));
const byRule = {};
const failed = [];
const tooWide = [];
for (const r of results) {
    for (const v of r.violations) {
        const key = `${v.id} (${v.impact})`;
        byRule[key] ??= { pages: 0, nodes: 0, kinds: {}, first: r.page };
        byRule[key].pages += 1;
        byRule[key].nodes += v.nodes;
        byRule[key].kinds[r.kind] = (byRule[key].kinds[r.kind] ?? 0) + 1;
        if (kFailingImpacts.includes(v.impact))
            failed.push(`${r.page}: ${v.id} (${v.impact}), ${v.nodes} elements: ${v.targets.join(', ')}`);
    }
    if (r.width > width)
        tooWide.push(`${r.page}: ${r.width} px wide at ${width} px`);
}
const kinds = {};
for (const r of results)
    kinds[r.kind] = (kinds[r.kind] ?? 0) + 1;

console.log(`pages checked ${results.length} of ${pages.length} (${Object.entries(kinds).map(([k, n]) => `${k} ${n}`).join(', ')})` +
    ` in ${seconds.toFixed(1)} s on ${contexts} contexts`);
if (sourcesRoot !== undefined)
    console.log(`copies of the sources' own pages left out: ${copies.length}` +
        (copies.length ? ` (first ${copies[0]})` : ''));
console.log(`axe: ${failed.length} serious or critical violations; wider than ${width} px: ${tooWide.length} pages`);
for (const [rule, n] of Object.entries(byRule).sort())
    console.log(`  ${rule}: ${n.pages} pages (${Object.entries(n.kinds).map(([k, c]) => `${k} ${c}`).join(', ')}),` +
        ` ${n.nodes} elements; first ${n.first}`);
for (const line of [...failures, ...failed.slice(0, 40), ...tooWide.slice(0, 40)])
    console.log(line);
if (failed.length > 40 || tooWide.length > 40)
    console.log(`(the first 40 of each are shown)`);
if (args.json) {
    writeFileSync(args.json, JSON.stringify({ seconds, contexts, width, kinds, copies: copies.length, byRule,
        widths: results.filter((r) => r.width > width).map((r) => [r.page, r.width]) }, null, 1) + '\n');
}
if (failures.length)
    process.exit(2);
process.exit((failed.length ? 1 : 0) | (tooWide.length ? 4 : 0));
