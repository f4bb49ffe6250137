// The Nu HTML checker (vnu.jar, run by Java) on pages of a site, errors only.
// A page is checked as its file; a page with a query ("search.html?q=amiga")
// is loaded in headless Chromium from the served site and its document, as the
// page's script left it, is checked, so the mark-up a script writes is checked
// too. Prints each page's errors, grouped by message, with the first place of
// each.
//
// usage: node nu.mjs --modules DIR --chromium PATH --java PATH --work DIR --root URL --site DIR PAGE...
// Exit status 0 when no page has an error, 1 when one has, 2 when the checker
// or the browser could not run.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { loadModule, readArguments } from './web_tools.mjs';

const args = readArguments(process.argv.slice(2), ['modules', 'chromium', 'java', 'work', 'root', 'site']);
const vnu = join(args.modules, 'vnu-jar/build/dist/vnu.jar');

// The documents of the pages with a query, written into the work folder.
async function renderQueries(pages) {
    const rendered = {};
    if (!pages.length)
        return rendered;
    const { chromium } = await loadModule(args.modules, 'playwright-core/index.mjs');
    const flags = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'];
    if (process.getuid() === 0)
        flags.push('--no-sandbox');
    const browser = await chromium.launch({ executablePath: args.chromium, headless: true, args: flags });
    const tab = await browser.newPage();
    for (const [i, page] of pages.entries()) {
        await tab.goto(new URL(page, args.root).href, { waitUntil: 'networkidle', timeout: 60000 });
        const html = await tab.evaluate(() =>
            (document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\n' : '') +
            document.documentElement.outerHTML);
        const file = join(args.work, `rendered-${i}.html`);
        writeFileSync(file, html);
        rendered[file] = page + ' (as its script left it)';
    }
    await browser.close();
    return rendered;
}

let rendered;
try {
    rendered = await renderQueries(args.rest.filter((p) => p.includes('?')));
} catch (error) {
    console.log(`Chromium could not show the page: ${error.message.split('\n')[0]}`);
    process.exit(2);
}
// Each file checked and the page it stands for, in the order given.
const names = {};
for (const page of args.rest) {
    if (!page.includes('?'))
        names[resolve(args.site, page)] = page;
    for (const [file, name] of Object.entries(rendered))
        if (name === `${page} (as its script left it)`)
            names[file] = name;
}

const run = spawnSync(args.java, ['-jar', vnu, '--errors-only', '--format', 'json', ...Object.keys(names)],
    { encoding: 'utf8', maxBuffer: 64 << 20 });
let messages;
try {
    messages = JSON.parse(run.stderr || run.stdout).messages;
} catch {
    console.log(`the Nu checker could not run (status ${run.status}): ${run.error?.message ?? ''}${run.stderr.slice(0, 500)}`);
    process.exit(2);
}

const byPage = {};
for (const m of messages) {
    if (m.type !== 'error' && m.subType !== 'fatal')
        continue;
    const file = decodeURIComponent(new URL(m.url).pathname);
    const page = names[file] ?? file;
    byPage[page] ??= {};
    byPage[page][m.message] ??= { count: 0, first: m.lastLine ?? m.firstLine };
    byPage[page][m.message].count += 1;
}
for (const page of Object.values(names)) {
    const errors = byPage[page] ?? {};
    const total = Object.values(errors).reduce((sum, e) => sum + e.count, 0);
    console.log(`${page}: ${total} errors`);
    for (const [message, e] of Object.entries(errors).sort((a, b) => b[1].count - a[1].count))
        console.log(`  ${e.count} x line ${e.first}: ${message}`);
}
process.exit(Object.keys(byPage).length ? 1 : 0);
