// Lighthouse (desktop preset) on pages of a served site, each in a new headless
// Chromium with a profile of its own. Prints each page's four scores and, for
// every category below its goal, the audits that lost points with the elements
// they name, so that a developer can act on them.
//
// usage: node lighthouse.mjs --modules DIR --chromium PATH --work DIR --root URL
//                            [--json FILE] PAGE...
// A PAGE is relative to the root ("index.html", "search.html?q=amiga").
// Exit status 0 when every page meets the goals, 1 when one misses, 2 when
// Lighthouse or the browser could not run.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadModule, readArguments } from './web_tools.mjs';

// 100 in accessibility, best practices and SEO; 95 in performance, which
// depends on the machine's load more than on the page.
const kGoals = { performance: 95, accessibility: 100, 'best-practices': 100, seo: 100 };

const args = readArguments(process.argv.slice(2), ['modules', 'chromium', 'work', 'root', 'json']);
const lighthouse = (await loadModule(args.modules, 'lighthouse/core/index.js')).default;
const desktop = (await loadModule(args.modules, 'lighthouse/core/config/desktop-config.js')).default;
const launcher = await loadModule(args.modules, 'chrome-launcher/dist/index.js');

// chrome-launcher adds "--user-data-dir" for the profile it is given.
function chromiumFlags() {
    const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'];
    if (process.getuid() === 0)
        flags.push('--no-sandbox');
    return flags;
}

// What an audit that lost points names: the selectors or addresses of its items.
function itemsOf(audit) {
    const items = audit.details?.items ?? [];
    return items.slice(0, 5).map((item) => {
        if (item.node?.selector)
            return item.node.selector;
        if (item.href !== undefined)
            return `"${item.text}" ${item.href}`;
        if (item.description)
            return `${item.description} ${item.sourceLocation?.url ?? ''}`.trim();
        return item.url ?? JSON.stringify(item).slice(0, 160);
    });
}

async function runOne(page) {
    const profile = mkdtempSync(join(args.work, 'profile-'));
    const chrome = await launcher.launch({
        chromePath: args.chromium, chromeFlags: chromiumFlags(), userDataDir: profile,
        ignoreDefaultFlags: false, logLevel: 'silent',
    });
    try {
        const result = await lighthouse(new URL(page, args.root).href,
            { port: chrome.port, output: 'json', logLevel: 'error' }, desktop);
        if (!result?.lhr)
            throw new Error('Lighthouse returned no report');
        return result.lhr;
    } finally {
        await chrome.kill();
    }
}

let missed = false;
const summary = {};
for (const page of args.rest) {
    let lhr;
    try {
        lhr = await runOne(page);
    } catch (error) {
        console.log(`${page}: Lighthouse could not run: ${error.message}`);
        process.exit(2);
    }
    if (lhr.runtimeError) {
        console.log(`${page}: Lighthouse could not load it: ${lhr.runtimeError.code} ${lhr.runtimeError.message}`);
        process.exit(2);
    }
    const scores = {};
    const lines = [];
    for (const [id, goal] of Object.entries(kGoals)) {
        const category = lhr.categories[id];
        const score = category.score === null ? -1 : Math.round(category.score * 100);
        scores[id] = score;
        if (score >= goal)
            continue;
        missed = true;
        lines.push(`  ${id} ${score} (goal ${goal}):`);
        for (const ref of category.auditRefs) {
            const audit = lhr.audits[ref.id];
            if (ref.weight === 0 || audit.score === null || audit.score >= 1)
                continue;
            lines.push(`    ${ref.id} (weight ${ref.weight}, score ${audit.score}): ${audit.title}`);
            for (const item of itemsOf(audit))
                lines.push(`      ${item}`);
        }
    }
    summary[page] = scores;
    console.log(`${page}: ` + Object.entries(scores).map(([id, s]) => `${id} ${s}`).join(', '));
    for (const line of lines)
        console.log(line);
}
if (args.json)
    writeFileSync(args.json, JSON.stringify(summary, null, 1) + '\n');
process.exit(missed ? 1 : 0);
