// Screenshots of pages of a served site in headless Chromium, each at the
// widths given: 1280 px as a desktop window, and as a phone (a touch screen
// that takes the page's viewport) below 800 px. Only what the screen shows,
// 800 px tall, is taken, not the whole length of a page.
//
// usage: node screens.mjs --modules DIR --chromium PATH --root URL --out DIR
//                         [--widths 1280,400] NAME=PAGE...
// Writes OUT/NAME-WIDTH.png for each page and width; a PAGE is relative to the
// root ("search.html?q=kickstart"). Exit status 0, or 2 when a page could not
// be shown.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { loadModule, readArguments } from './web_tools.mjs';

const args = readArguments(process.argv.slice(2), ['modules', 'chromium', 'root', 'out', 'widths']);
const { chromium } = await loadModule(args.modules, 'playwright-core/index.mjs');
const widths = (args.widths ?? '1280,400').split(',').map(Number);
const flags = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--hide-scrollbars'];
if (process.getuid() === 0)
    flags.push('--no-sandbox');

mkdirSync(args.out, { recursive: true });
const browser = await chromium.launch({ executablePath: args.chromium, headless: true, args: flags });
let status = 0;
for (const width of widths) {
    const phone = width < 800;
    const context = await browser.newContext({
        viewport: { width, height: 800 }, isMobile: phone, hasTouch: phone, deviceScaleFactor: 1,
        colorScheme: 'light',
    });
    const tab = await context.newPage();
    for (const item of args.rest) {
        const [name, page] = [item.slice(0, item.indexOf('=')), item.slice(item.indexOf('=') + 1)];
        const file = join(args.out, `${name}-${width}.png`);
        try {
            // A page that fetches what it shows (the search) is taken once the
            // network has gone quiet.
            await tab.goto(new URL(page, args.root).href,
                { waitUntil: page.includes('?') ? 'networkidle' : 'load', timeout: 60000 });
            await tab.screenshot({ path: file });
            console.log(`${file}: ${page} at ${width} px`);
        } catch (error) {
            console.log(`${page} at ${width} px could not be shown: ${error.message.split('\n')[0]}`);
            status = 2;
        }
    }
    await context.close();
}
await browser.close();
process.exit(status);
