// The HTML report's page. Values come in through {{name}} tags, which the engine escapes; a
// number comes as the results of the report's functions, by name: {{Size.size}}, {{Files.num}},
// {{Size.share.pct}}. No script, no font, no image and nothing fetched: the security policy below
// forbids every fetch.
#include "report/html_template.h"

namespace fdsa {

// The page is Mustache-style: {{#X}}…{{/X}} shows its body when X is set or repeats it for each
// item of a list, {{^X}} shows it when X is not set, and {{.}} is the current item, here each path
// of a duplicate group. Each share bar takes its width from the same text it prints, so that text
// must also be a valid CSS width. The policy allows inline styles only, and the style attributes
// of those bars need that. In print, the table headers and the bars keep their background colours.
const std::string_view reportTemplate = R"TEMPLATE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="Ferncove Disk Space Analyzer {{Version}}">
<title>Disk space report: {{R.RootPath}}</title>
<style>
:root { color-scheme: light; }
* { box-sizing: border-box; }
html, body { background: #f8fafc; }
body { margin: 0; color: #0f172a; font-family: "Segoe UI", system-ui, -apple-system, "Helvetica Neue", Arial, sans-serif; font-size: 14px; line-height: 1.45; }
main { max-width: 1000px; margin: 0 auto; padding: 32px 24px 48px; }
header { display: flex; justify-content: space-between; align-items: flex-start; gap: 16px; padding-bottom: 12px; border-bottom: 2px solid #2563eb; }
h1 { font-size: 24px; line-height: 1.2; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 32px 0 10px; }
.muted { color: #64748b; }
.small { font-size: 12px; }
.product { color: #2563eb; font-weight: 600; white-space: nowrap; }
.cards { display: grid; grid-template-columns: repeat(auto-fit, minmax(150px, 1fr)); gap: 12px; margin-top: 24px; }
.card { background: #fff; border: 1px solid #e2e8f0; border-radius: 8px; padding: 12px 14px; }
.card .value { font-size: 20px; font-weight: 700; font-variant-numeric: tabular-nums; }
.card .label { font-size: 12px; color: #64748b; }
p.note { margin: 16px 0 0; }
table { width: 100%; background: #fff; border: 1px solid #e2e8f0; border-radius: 8px; border-collapse: separate; border-spacing: 0; overflow: hidden; }
th, td { padding: 6px 10px; border-bottom: 1px solid #e2e8f0; vertical-align: top; text-align: left; }
th { font-size: 12px; font-weight: 700; color: #64748b; background: #f1f5f9; }
.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
tr.sub td { color: #334155; }
tr.sub td:first-child { padding-left: 38px; }
td.share { position: relative; min-width: 120px; width: 120px; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.share .bar { position: absolute; left: 0; top: 5px; bottom: 5px; max-width: 100%; background: #dbeafe; border-radius: 3px; }
td.share .pct { position: relative; }
td { overflow-wrap: anywhere; }
td.path { font-size: 13px; word-break: break-all; }
td.files div { word-break: break-all; overflow-wrap: anywhere; }
footer { margin-top: 40px; }
footer p { margin: 0 0 4px; }
a { color: #2563eb; text-decoration: none; }
@media print {
  html, body { background: #fff; }
  main { max-width: none; padding: 0; }
  .card, table, tr { break-inside: avoid; page-break-inside: avoid; }
  h2 { break-after: avoid; page-break-after: avoid; }
  th, td.share .bar { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
</style>
</head>
<body>
<main>
<header>
<div>
<h1>Disk space report</h1>
<div class="muted small">{{R.RootPath}} · {{#ScanTimeKnown}}scanned {{Scanned}}{{/ScanTimeKnown}}{{^ScanTimeKnown}}scan time unknown{{/ScanTimeKnown}} · report written {{Generated}}</div>
</div>
<div class="product">Ferncove Disk Space Analyzer</div>
</header>

<section class="cards">
<div class="card"><div class="value">{{R.Root.Size.size}}</div><div class="label">total size</div></div>
<div class="card"><div class="value">{{R.Root.Alloc.size}}</div><div class="label">size on disk</div></div>
<div class="card"><div class="value">{{R.Root.Files.num}}</div><div class="label">files</div></div>
<div class="card"><div class="value">{{R.Root.Dirs.num}}</div><div class="label">folders</div></div>
</section>
{{#R.Cancelled}}
<p class="note"><b>The scan was stopped early, so these totals are incomplete.</b></p>
{{/R.Cancelled}}
{{#HasErrors}}
<p class="note">{{R.ErrorCount.num}} folders could not be read (no permission) and are not included.</p>
{{/HasErrors}}

<h2>Largest folders</h2>
<table>
<thead><tr><th>Folder</th><th class="num">Size</th><th>Share</th><th class="num">Files</th></tr></thead>
<tbody>
{{#Folders}}
<tr{{#Indent}} class="sub"{{/Indent}}><td>{{Name}}{{#HasNote}} <span class="muted small">({{Note}})</span>{{/HasNote}}</td><td class="num">{{Size.size}}</td><td class="share"><span class="bar" style="width:{{Pct.pct}}"></span><span class="pct">{{Pct.pct}}</span></td><td class="num">{{Files.num}}</td></tr>
{{/Folders}}
</tbody>
</table>
{{#HasCleanup}}

<h2>Where space could be freed (up to {{CleanTot.size}})</h2>
<table>
<thead><tr><th>What</th><th class="num">Size</th><th>How to free it</th></tr></thead>
<tbody>
{{#Cleanup}}
<tr><td><b>{{Title}}</b><br><span class="muted small">{{Why}}</span></td><td class="num">{{Size.size}}</td><td>{{How}}</td></tr>
{{/Cleanup}}
</tbody>
</table>
<p class="muted small">Suggestions only. Ferncove Disk Space Analyzer did not delete anything.</p>
{{/HasCleanup}}

<h2>Largest files</h2>
<table>
<thead><tr><th>File</th><th class="num">Size</th><th class="num">Modified</th></tr></thead>
<tbody>
{{#Top}}
<tr><td class="path">{{Path}}</td><td class="num">{{Size.size}}</td><td class="num">{{Modified.date}}</td></tr>
{{/Top}}
</tbody>
</table>

<h2>File types</h2>
<table>
<thead><tr><th>Category</th><th class="num">Size</th><th>Share</th><th class="num">Files</th><th class="num">Average</th><th class="num">Largest</th></tr></thead>
<tbody>
{{#R.Categories}}
<tr><td>{{Category}}</td><td class="num">{{Size.size}}</td><td class="share"><span class="bar" style="width:{{Size.share.pct}}"></span><span class="pct">{{Size.share.pct}}</span></td><td class="num">{{Files.num}}</td><td class="num">{{AverageSize.size}}</td><td class="num">{{Largest.size}}</td></tr>
{{/R.Categories}}
</tbody>
</table>

<h2>Age (last modified)</h2>
<table>
<thead><tr><th>Last modified</th><th class="num">Size</th><th>Share</th><th class="num">Files</th></tr></thead>
<tbody>
{{#R.Age}}
<tr><td>{{Label}}</td><td class="num">{{Size.size}}</td><td class="share"><span class="bar" style="width:{{Size.share.pct}}"></span><span class="pct">{{Size.share.pct}}</span></td><td class="num">{{Files.num}}</td></tr>
{{/R.Age}}
</tbody>
</table>
{{#Owners}}

<h2>Space by owner</h2>
<table>
<thead><tr><th>Owner</th><th class="num">Size</th><th>Share</th><th class="num">Files</th></tr></thead>
<tbody>
{{#R.Owners}}
<tr><td>{{Owner}}</td><td class="num">{{Size.size}}</td><td class="share"><span class="bar" style="width:{{Size.share.pct}}"></span><span class="pct">{{Size.share.pct}}</span></td><td class="num">{{Files.num}}</td></tr>
{{/R.Owners}}
</tbody>
</table>
{{/Owners}}
{{#HasDupes}}

<h2>Duplicate files ({{R.Dupes.Wasted.size}} in extra copies)</h2>
<table>
<thead><tr><th>Files with the same contents</th><th class="num">Each</th><th class="num">Copies</th></tr></thead>
<tbody>
{{#Dupes}}
<tr><td class="path files">{{#Files}}<div>{{.}}</div>{{/Files}}</td><td class="num">{{Size.size}}</td><td class="num">{{Copies}}</td></tr>
{{/Dupes}}
</tbody>
</table>
{{/HasDupes}}

<footer class="muted small">
<p>Made with <a href="{{Site}}">Ferncove Disk Space Analyzer</a> {{Version}}, a free disk space analyzer from Ferncove.</p>
<p>Ferncove Disk Space Analyzer is read-only: it did not change or delete any file.</p>
<p>File system {{R.FileSystem}}{{#R.HardLinkCheck}}; hard-linked files counted once{{/R.HardLinkCheck}}{{#R.FastScan}}; read from the drive's file table{{/R.FastScan}}; scan took {{R.Elapsed.secs}}.</p>
</footer>
</main>
</body>
</html>
)TEMPLATE";

}  // namespace fdsa
