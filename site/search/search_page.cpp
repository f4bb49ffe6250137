/*
 * Makes what a reader of the site searches with: the HTML of search.html, the script that runs in
 * it, and the form and link by which other pages lead there. The C++ side runs when the site is
 * built; the script runs in the browser. Both forms send the query as search.html?q=..., the
 * script reads it from the address, and it then loads index.js, the word files and the page files
 * in that order. Folding, group count, word length and weight scale go into the script from the
 * C++ constants, so that both sides agree. Element ids and the field name q stand in both the HTML
 * and the script and must change together.
 */
#include "site/search_page.h"

#include "engine/html_char.h"
#include "engine/page_head.h"
#include "site/search_words.h"
#include "site/own_pages.h"
#include "site/site_html.h"

namespace quirlin::site {
namespace {

// The characters below U+0500 whose search form is not themselves, as the
// index folded them: "" for those that part words.
std::string FoldTable() {
    // The text built here is a JavaScript object literal that goes into the script without quotes
    // around it. It is pure ASCII, since keys are hex digits and values are escapes, so the
    // encoding of the script file cannot change it.
    std::string table = "{";
    bool first = true;
    // The bound must stay equal to the test c < 0x500 in the script's fold(). Below it, a
    // character with no entry is taken to fold to itself; from it upwards the script asks no table
    // but goes by ranges of its own. With a lower bound here, the characters in between would pass
    // unfolded.
    for (char32_t c = 0; c < 0x500; ++c) {
        char32_t out[2];
        // The result is the count of characters written to out, which has room for two. With 0
        // nothing in out may be read.
        const int n = FoldSearchCharacter(c, out);
        // The count is tested first, so out[0] is read only when it was set. Leaving out the
        // characters that fold to themselves keeps the table short, and the script returns those
        // unchanged when it finds no entry.
        if (n == 1 && out[0] == c)
            continue;
        // The comma goes before an entry, not after it, and the test stands below the skip above:
        // a character left out therefore adds no comma, and the first one written gets none.
        if (!first)
            table += ',';
        first = false;
        // Hex keys need no escaping even where the character is a quote or a backslash: 0x22 is
        // written as "22". They are not padded, as the script reads them with parseInt(k, 16).
        table += sys::Format("\"%x\":\"", static_cast<unsigned>(c));
        for (int k = 0; k < n; ++k)
            table += sys::Format("\\u%04x", static_cast<unsigned>(out[k]));
        // Where the count was 0 the value closes as an empty string. The script must find that
        // entry: fold() returns it because it compares with undefined, and runs() then ends the
        // word there. A missing entry would make the character part of a word.
        table += '"';
    }
    // Object keys are the characters' numbers in hex, read back below.
    return table + "}";
}

// The literal is raw, so backslashes reach the browser as they stand, and the names between @
// signs are filled in by SearchScript. A word's list packs numbers with five bits to a character,
// highest first, where a digit of 32 or more says that another follows: X5 is 33 then 5, so 1 * 32
// + 5 = 37. Page numbers are stored as steps from the page before, starting at -1, so a first step
// of 1 means page 0. The next number holds weight and title flag together: 7 is weight 3, in the
// title.
constexpr const char* kScript = R"JS((function () {
'use strict';
var begun = performance.now();
var FOLD_HEX = @FOLD@;
var LONGEST = @LONGEST@, SHOWN = 10, BEFORE = 6, EXCERPT = @EXCERPT@, BUDGET = @BUDGET@, MOST_WORDS = @MOST_WORDS@, SCALE = @SCALE@, TITLE = 3;
var FOLD = {};
Object.keys(FOLD_HEX).forEach(function (k) { FOLD[String.fromCodePoint(parseInt(k, 16))] = FOLD_HEX[k]; });
function fold(ch) {
  var f = FOLD[ch];
  if (f !== undefined) return f;
  var c = ch.codePointAt(0);
  if (c < 0x500) return ch;
  if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || c >= 0xFE00) return '';
  return ch;
}
// The text in runs: [text, folded word or '' for what parts words].
function runs(text) {
  var out = [], word = '', folded = '', length = 0, gap = '';
  function end() {
    if (word) out.push([word, folded]);
    word = folded = ''; length = 0;
  }
  for (var ch of text) {
    var f = fold(ch);
    if (f === '') {
      end();
      gap += ch;
      continue;
    }
    if (gap) { out.push([gap, '']); gap = ''; }
    word += ch;
    for (var k of f) if (length < LONGEST) { folded += k; ++length; }
  }
  end();
  if (gap) out.push([gap, '']);
  return out;
}
function letters(w) { return Array.from(w).length; }
function matches(folded, w) { return letters(w) >= 3 ? folded.startsWith(w) : folded === w; }
function hex(text) {
  return Array.from(new TextEncoder().encode(text), function (b) { return (b < 16 ? '0' : '') + b.toString(16); }).join('');
}
function start(w, n) { return Array.from(w).slice(0, n).join(''); }

var loaded = {}, waiting = {};
function store(file, data) { loaded[file] = data; }
window.QuirlinSearch = {
  index: function (data) { store('index.js', data); },
  words: function (file, data) { store(file, data); },
  pages: function (n, data) { store('p-' + n + '.js', data); }
};
function load(file) {
  if (file in loaded) return Promise.resolve(loaded[file]);
  if (!waiting[file]) waiting[file] = new Promise(function (resolve) {
    var script = document.createElement('script');
    script.src = 'search/' + file;
    script.onload = function () { resolve(loaded[file] === undefined ? null : loaded[file]); };
    script.onerror = function () { loaded[file] = null; resolve(null); };
    document.head.appendChild(script);
  });
  return waiting[file];
}

var DIGIT = {};
'0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_'.split('').forEach(function (c, i) { DIGIT[c] = i; });
// Every page of a word's list: its number, its weight, in the title, the first place, and
// the count of all the pages that hold the word (the list keeps the best of them).
function each(list, visit) {
  var i = 0, page = -1;
  function number() {
    var n = 0, d;
    do { d = DIGIT[list[i++]]; n = n * 32 + (d & 31); } while (d >= 32 && i < list.length);
    return n;
  }
  var pages = number();
  while (i < list.length) {
    page += number();
    var cf = number();
    visit(page, cf >> 1, cf & 1, number(), pages);
  }
}

// The count of the pages that hold a list's word, which the list begins with.
function count(list) {
  var n = 0, d, i = 0;
  do { d = DIGIT[list[i++]]; n = n * 32 + (d & 31); } while (d >= 32 && i < list.length);
  return n;
}

var field = document.getElementById('q');
var status = document.getElementById('status');
var list = document.getElementById('results');
var more = document.getElementById('more');
var query = new URLSearchParams(location.search).get('q') || '';
field.value = query;
field.focus();
function say(text) { status.textContent = text; }
// When the results stand: since the page was asked for, and since this script
// began; and the bytes loaded for them.
function done() {
  document.body.setAttribute('data-search-ms', String(Math.round(performance.now())));
  document.body.setAttribute('data-script-ms', String(Math.round(performance.now() - begun)));
  document.body.setAttribute('data-search-bytes', String(spent()));
}

function search(index) {
  var words = [];
  runs(query).forEach(function (run) {
    if (letters(run[1]) >= 2 && words.indexOf(run[1]) < 0) words.push(run[1]);
  });
  if (!words.length) {
    say(query.trim() ? 'Give words of two letters or more.' : 'Type the words to look for and press Return.');
    return Promise.resolve();
  }
  document.title = 'Search: ' + query;
  var looked = lookedUp(words, index.common || []);
  var split = {};
  index.split.forEach(function (h) { split[h] = true; });
  // The file of a word: its start of three letters where the start of two
  // is split (of four where that is split too, and so on), else the file of
  // the group of its start of two (FNV-1a of its bytes).
  function fileOf(w) {
    var s = start(w, 2), n = 2;
    while (split[hex(start(w, n))]) {
      n++;
      if (start(w, n) === start(w, n - 1)) break;
    }
    if (n > 2) return 'w-' + hex(start(w, n)) + '.js';
    var h = 2166136261;
    new TextEncoder().encode(s).forEach(function (b) { h = Math.imul(h ^ b, 16777619) >>> 0; });
    return 'g-' + (h % @GROUPS@) + '.js';
  }
  return Promise.all(looked.map(function (w) { return load(fileOf(w)); })).then(function (files) {
    var found = null;
    looked.forEach(function (w, k) {
      var hits = new Map(), chunk = files[k] || {};
      var forms = Object.keys(chunk).filter(function (word) { return matches(word, w); });
      // BM25: the rarer the word, the more a page that holds it counts (the
      // word itself tells how rare, else all the longer words it begins
      // together); a title that holds it counts more than any text; the word
      // itself twice what a longer word it begins counts.
      var pages = 0;
      forms.forEach(function (word) { if (word === w || !(w in chunk)) pages += count(chunk[word]); });
      var idf = Math.log(1 + (index.pages - pages + 0.5) / (pages + 0.5));
      forms.forEach(function (word) {
        var exact = word === w ? 1 : 0.5;
        each(chunk[word], function (page, weight, title, first) {
          if (found && !found.has(page)) return;
          var score = idf * (weight / SCALE + title * TITLE) * exact;
          var hit = hits.get(page);
          if (!hit) hits.set(page, { score: score, first: first });
          else {
            hit.score = Math.max(hit.score, score);
            hit.first = Math.min(hit.first, first);
          }
        });
      });
      if (!found) {
        found = new Map();
        hits.forEach(function (hit, page) { found.set(page, { score: hit.score, firsts: [hit.first] }); });
      } else {
        var kept = new Map();
        hits.forEach(function (hit, page) {
          var r = found.get(page);
          if (!r) return;
          r.score += hit.score; r.firsts.push(hit.first);
          kept.set(page, r);
        });
        found = kept;
      }
    });
    var ranked = [];
    found.forEach(function (r, page) {
      var spread = Math.max.apply(null, r.firsts) - Math.min.apply(null, r.firsts);
      // Words close together a little before words far apart.
      ranked.push({ page: page, first: Math.min.apply(null, r.firsts),
                    score: r.score + (looked.length > 1 ? 0.5 / (1 + spread) : 0) });
    });
    ranked.sort(function (a, b) { return b.score - a.score || a.page - b.page; });
    if (!ranked.length) {
      say('No page holds ' + (words.length > 1 ? 'all of ' : '') + '\u201c' + query.trim() + '\u201d.');
      return;
    }
    say(ranked.length + (ranked.length === 1 ? ' page holds ' : ' pages hold ') + '\u201c' + query.trim() + '\u201d.');
    var shown = 0;
    function show() {
      var next = ranked.slice(shown, shown + SHOWN);
      shown += next.length;
      var needed = [], deeper = [];
      next.forEach(function (r) { var f = 'p-' + Math.floor(r.page / index.perFile) + '.js'; if (needed.indexOf(f) < 0) needed.push(f); });
      return Promise.all(needed.map(load)).then(function () {
        next.forEach(function (r) {
          var file = loaded['p-' + Math.floor(r.page / index.perFile) + '.js'];
          var page = file && file[r.page % index.perFile];
          if (!page) return;
          var item = document.createElement('li');
          var link = document.createElement('a');
          link.href = page[0];
          mark(link, page[1], words);
          item.appendChild(link);
          var where = document.createElement('span');
          where.className = 'guide';
          where.textContent = ' \u2014 ' + page[2];
          item.appendChild(where);
          if (page[4]) {
            // The same guide in other packages, folded under this one.
            var also = document.createElement('span');
            also.className = 'also';
            also.textContent = ' (also in ' + page[4].join(', ') + ')';
            item.appendChild(also);
          }
          var snippet = document.createElement('div');
          snippet.className = 'snippet';
          var opening = around(page[3], r.first);
          mark(snippet, opening, words);
          item.appendChild(snippet);
          list.appendChild(item);
          if (!holds(opening, words)) deeper.push([page[0], snippet]);
        });
        more.hidden = shown >= ranked.length;
        return deepen(deeper, words);
      });
    }
    more.onclick = function () { show(); };
    return show();
  });
}
// The opening of a page's text from a few words before the word numbered
// `at`, when the opening holds it.
function around(text, at) {
  var all = runs(text), n = -1;
  for (var k = 0; k < all.length; ++k) {
    if (!all[k][1] || ++n !== at) continue;
    var from = k;
    for (var words = 0; from > 0 && words < BEFORE;) if (all[--from][1]) ++words;
    if (from === 0) return text;
    return '\u2026 ' + all.slice(from).map(function (run) { return run[0]; }).join('');
  }
  return text;
}
function holds(text, words) {
  return runs(text).some(function (run) { return run[1] && words.some(function (w) { return matches(run[1], w); }); });
}
// The bytes this page has loaded so far: itself, its scripts and the pages
// read for snippets.
function spent() {
  var n = 0;
  performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource')).forEach(function (e) {
    n += Math.max(e.encodedBodySize || 0, e.decodedBodySize || 0, e.transferSize || 0);
  });
  return n;
}
// Over HTTP, the snippets whose stored opening lacks the words: each page
// read in the order shown while the query's bytes stay within BUDGET (its
// size asked first), and the text around its first word of the query shown.
// From file://, or once the budget is spent, the opening stays.
function deepen(items, words) {
  if (!/^https?:$/.test(location.protocol)) return Promise.resolve();
  return items.reduce(function (before, item) {
    return before.then(function () {
      if (item[0].indexOf('#') >= 0) return;   // a node of one file: the file holds every node
      return fetch(item[0], { method: 'HEAD' }).then(function (head) {
        var size = parseInt(head.headers.get('Content-Length') || '', 10);
        if (!head.ok || !(size >= 0) || size + 1024 > BUDGET - spent()) return;
        return fetch(item[0]).then(function (response) { return response.ok ? response.text() : ''; }).then(function (html) {
          var doc = new DOMParser().parseFromString(html, 'text/html');
          var body = doc.querySelector('.agbody') || doc.querySelector('main pre') || doc.body;
          var text = hitIn(body ? body.textContent : '', words);
          if (!text) return;
          item[1].textContent = '';
          mark(item[1], text, words);
        });
      }).catch(function () {});
    });
  }, Promise.resolve());
}
// A few words before the first word of the query in `text`, and what follows
// up to the length of a stored snippet; '' when none is there.
function hitIn(text, words) {
  var all = runs(text.replace(/\s+/g, ' ').trim());
  for (var k = 0; k < all.length; ++k) {
    if (!all[k][1] || !words.some(function (w) { return matches(all[k][1], w); })) continue;
    var from = k;
    for (var n = 0; from > 0 && n < BEFORE;) if (all[--from][1]) ++n;
    var out = from > 0 ? '\u2026 ' : '', length = 0;
    for (var j = from; j < all.length && length < EXCERPT; ++j) { out += all[j][0]; length += all[j][0].length; }
    return out + (j < all.length ? ' \u2026' : '');
  }
  return '';
}
// The words a query looks up: no more than MOST_WORDS, the rarest. A word the
// index names as common (its list keeps only the best pages) is left out when
// rarer words are there; of common words alone the rarest is taken.
function lookedUp(words, common) {
  var rank = {};
  common.forEach(function (w, k) { rank[w] = k + 1; });
  var rare = words.filter(function (w) { return !rank[w]; });
  if (!rare.length)
    return [words.slice().sort(function (a, b) { return rank[b] - rank[a]; })[0]];
  return rare.sort(function (a, b) { return letters(b) - letters(a); }).slice(0, MOST_WORDS);
}
// Text into an element, the words of the query in <mark>: as text nodes only.
function mark(element, text, words) {
  runs(text).forEach(function (run) {
    var hit = run[1] && words.some(function (w) { return matches(run[1], w); });
    if (hit) {
      var m = document.createElement('mark');
      m.textContent = run[0];
      element.appendChild(m);
    } else {
      element.appendChild(document.createTextNode(run[0]));
    }
  });
}

load('index.js').then(function (index) {
  if (!index) { say('The search index of this site is missing (search/index.js).'); return; }
  return search(index);
}).then(done, function (e) { say('The search failed: ' + e); done(); });
})();
)JS";

}  // namespace

// Fills the constants of the build into the script. Each marker occurs once in kScript, and each
// call replaces one occurrence, so a second use of a marker would stay in the script as it is. The
// number in each call is the marker's length with both @ signs. A marker renamed in kScript alone
// makes find return npos, and replace then throws std::out_of_range.
std::string SearchScript() {
    std::string script = kScript;
    const std::string fold = FoldTable();
    // The table may go in first because it holds no @ sign, so the searches below cannot stop
    // inside it.
    script.replace(script.find("@FOLD@"), 6, fold);
    // runs() cuts a folded word at this many characters, counted after folding: a character that
    // folds to two counts as two. Query words and the text they are marked in are cut alike, so a
    // longer word still matches itself.
    script.replace(script.find("@LONGEST@"), 9, std::to_string(kLongestWord));
    // Length of the text hitIn() cuts from a page it has read. Whole runs are added until the
    // limit is reached, so the last word may go past it, and the few words before the hit count
    // towards it.
    script.replace(script.find("@EXCERPT@"), 9, std::to_string(kExcerptCharacters));
    // Limit for deepen(), which asks a page's size before reading it and keeps 1024 bytes spare:
    // with 50000 bytes left, a page of 48976 is read and one of 48977 is not. When the server
    // gives no length, the stored opening stays.
    script.replace(script.find("@BUDGET@"), 8, std::to_string(kQueryBytes));
    // The script hashes the first two letters of a word and takes the remainder by this count to
    // name its g-N.js. The count must be the one the index was built with: with another, the query
    // would load a group that lacks the word and report no page.
    script.replace(script.find("@GROUPS@"), 8, std::to_string(kWordGroups));
    // lookedUp() takes length as the sign of a rare word and keeps the longest up to this count.
    // The words left out do not narrow the results, but they are still marked in titles and
    // snippets.
    script.replace(script.find("@MOST_WORDS@"), 12, std::to_string(kMostQueryWords));
    // The script divides stored weights by this to get them back. The cast writes it without
    // decimals, so the scale must be a whole number or the two sides differ. A stored weight of
    // twice the scale in a title counts 2 + 3 = 5 times the word's rarity, and half of that, 2.5,
    // when the page's word is only a longer one that begins with the query's.
    script.replace(script.find("@SCALE@"), 7, std::to_string(static_cast<int>(kWeightScale)));
    return script;
}

// The page is the same for every query: it holds an empty status line and an empty list, which the
// script fills in the browser. The form leads back to this page, so a new query loads it afresh
// and can be bookmarked.
std::string SearchPageHtml(const OptionSet& options) {
    // The classes guide and snippet and the mark elements are made by the script, not by the HTML
    // below, so a name changed here must change there too.
    std::string page = OwnPageHead({"Search", "Search every page of the guides of this site.", "",
                                    "<style>\n"
                                    "#results li { margin-bottom: 0.8em; }\n"
                                    // The results come after the page is drawn: their room and
                                    // the status line's are kept, so that nothing in sight moves.
                                    "#status { min-height: 1.5em; }\n"
                                    "#results { min-height: 100vh; }\n"
                                    "#results .guide { font-size: smaller; }\n"
                                    "#results .snippet { font-size: smaller; }\n"
                                    "mark { background-color: #ffe680; color: #000000; }\n"
                                    "</style>\n"},
                                   options);
    // The script element comes last because the script looks up q, status, results and more as
    // soon as it runs; placed before them it would get null and stop at the field. The button
    // starts hidden, so it stays out of sight without JavaScript or results. Each press adds ten:
    // with 25 pages found it shows after 10 and 20 and is hidden at 25.
    page += "<nav class=\"own\" aria-label=\"Way home\"><a href=\"index.html\">Site</a> &gt; Search</nav>\n"
            "<main class=\"own\">\n<h1>Search</h1>\n"
            "<form action=\"search.html\" method=\"get\" role=\"search\">\n"
            "<input type=\"search\" name=\"q\" id=\"q\" size=\"20\" autofocus aria-label=\"Words to look for\">\n"
            "<input type=\"submit\" value=\"Search\">\n</form>\n"
            "<noscript><p>The search needs JavaScript, which is turned off in this browser. "
            "The <a href=\"index.html\">index</a> lists every guide.</p></noscript>\n"
            "<p id=\"status\" role=\"status\"></p>\n<ol id=\"results\"></ol>\n"
            "<p><button type=\"button\" id=\"more\" hidden>More results</button></p>\n"
            "<script src=\"search/search.js\"></script>\n</main>\n";
    return page + OwnPageFoot();
}

// The address is relative, so the form works only on a page in the same folder as search.html. The
// field needs the name q, under which the script looks for the query, but no id, as the script
// looks for its elements on search.html alone.
std::string IndexSearchForm() {
    return "<form action=\"search.html\" method=\"get\" role=\"search\">"
           "<input type=\"search\" name=\"q\" size=\"30\" aria-label=\"Words to look for\"> "
           "<input type=\"submit\" value=\"Search\"></form>\n";
}

// up is put before the name as it stands: "../" gives ../search.html, and an empty one gives
// search.html. It must therefore end in a slash unless empty, and already be fit for an HTML
// attribute, since nothing is escaped here. The leading space parts the link from the text it
// follows.
std::string WayHomeSearchLink(const std::string& up) {
    return " <small>(<a href=\"" + up + "search.html\">Search</a>)</small>";
}

}  // namespace quirlin::site
