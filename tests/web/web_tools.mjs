// What the web checks share: their arguments, and the packages they load from
// the folder the test set-up installed them into (the build tree's web/
// node_modules, never the source tree), which Node's own resolution would not
// look in.
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

/// Reads "--name value" pairs of the names given; every other argument, in
/// order, goes to `rest`. A missing value or an unknown "--name" ends the
/// program with status 2.
export function readArguments(argv, names) {
    const args = { rest: [] };
    for (let i = 0; i < argv.length; ++i) {
        const name = argv[i].startsWith('--') ? argv[i].slice(2) : null;
        if (name === null) {
            args.rest.push(argv[i]);
            continue;
        }
        if (!names.includes(name) || i + 1 === argv.length) {
            console.error(`unknown option or missing value: ${argv[i]}`);
            process.exit(2);
        }
        args[name] = argv[++i];
    }
    return args;
}

/// Imports a file of an installed package: `relative` names it inside the
/// modules folder ("lighthouse/core/index.js").
export async function loadModule(modules, relative) {
    return import(pathToFileURL(join(modules, relative)).href);
}
