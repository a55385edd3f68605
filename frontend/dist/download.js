// @ts-check
// Exports in a browser: the program writes the file and the browser downloads it, so that it lands
// on the computer showing the page, also when that reaches the program over a forwarded port.

/**
 * Has the export `kind` written and downloaded; resolves to the name it is saved under.
 * @param {typeof import('./api.js').call} call
 * @param {string} kind "html" for the report, else a table's kind
 * @returns {Promise<string>}
 */
export async function download(call, kind) {
  const d = await call('Download', kind);
  const a = document.createElement('a');
  a.href = '/api/download/' + encodeURIComponent(d.ID);
  a.download = d.Name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  return d.Name;
}
