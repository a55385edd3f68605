// @ts-check
// Generated from src/app/operations.h by scripts/page-operations.mjs; edit the table there.
// Each operation of the back end: the lane it runs on, its arguments and the record it answers.

/** @typedef {import('./records.js').AgeBucket} AgeBucket */
/** @typedef {import('./records.js').AppInfo} AppInfo */
/** @typedef {import('./records.js').CatAge} CatAge */
/** @typedef {import('./records.js').CatStat} CatStat */
/** @typedef {import('./records.js').DownloadRef} DownloadRef */
/** @typedef {import('./records.js').Drive} Drive */
/** @typedef {import('./records.js').DupResult} DupResult */
/** @typedef {import('./records.js').ExtStat} ExtStat */
/** @typedef {import('./records.js').FileInfo} FileInfo */
/** @typedef {import('./records.js').FileRow} FileRow */
/** @typedef {import('./records.js').FindQuery} FindQuery */
/** @typedef {import('./records.js').Found} Found */
/** @typedef {import('./records.js').MapNode} MapNode */
/** @typedef {import('./records.js').NodeView} NodeView */
/** @typedef {import('./records.js').OwnerStat} OwnerStat */
/** @typedef {import('./records.js').ScanChoice} ScanChoice */
/** @typedef {import('./records.js').SnapInfo} SnapInfo */
/** @typedef {import('./records.js').Suggestion} Suggestion */
/** @typedef {import('./records.js').Summary} Summary */

/**
 * @typedef {{
 *   Info: {lane: 'quick', args: [], answer: AppInfo},
 *   StartScan: {lane: 'quick', args: [path: string, choice: ScanChoice], answer: null},
 *   OpenScanFile: {lane: 'waits', args: [path: string], answer: string},
 *   CancelScan: {lane: 'quick', args: [], answer: null},
 *   Summary: {lane: 'quick', args: [], answer: Summary},
 *   Children: {lane: 'quick', args: [id: number, offset?: number], answer: NodeView[]},
 *   Treemap: {lane: 'quick', args: [id: number, depth: number, byAlloc: boolean], answer: MapNode},
 *   Files: {lane: 'slow', args: [id: number, offset: number], answer: FileRow[]},
 *   LargestFiles: {lane: 'slow', args: [offset: number], answer: FileRow[]},
 *   Find: {lane: 'slow', args: [query: FindQuery], answer: Found},
 *   TopFiles: {lane: 'quick', args: [], answer: FileInfo[] | null},
 *   Categories: {lane: 'quick', args: [], answer: CatStat[] | null},
 *   Extensions: {lane: 'quick', args: [], answer: ExtStat[] | null},
 *   Age: {lane: 'quick', args: [], answer: AgeBucket[] | null},
 *   Owners: {lane: 'quick', args: [], answer: OwnerStat[] | null},
 *   CatAge: {lane: 'quick', args: [], answer: CatAge[] | null},
 *   Duplicates: {lane: 'quick', args: [], answer: DupResult | null},
 *   Cleanup: {lane: 'quick', args: [], answer: Suggestion[] | null},
 *   Snapshots: {lane: 'slow', args: [], answer: SnapInfo[] | null},
 *   Compare: {lane: 'slow', args: [id: string], answer: SnapInfo | null},
 *   ForgetScans: {lane: 'slow', args: [], answer: null},
 *   Drives: {lane: 'slow', args: [], answer: Drive[] | null},
 *   PickFolder: {lane: 'waits', args: [], answer: string},
 *   CopyText: {lane: 'waits', args: [text: string], answer: null},
 *   OpenInExplorer: {lane: 'waits', args: [path: string, isFile: boolean], answer: null},
 *   OpenWebsite: {lane: 'waits', args: [], answer: null},
 *   RestartAsAdmin: {lane: 'waits', args: [], answer: null},
 *   ExportCSV: {lane: 'waits', args: [kind: string], answer: string},
 *   ExportHTML: {lane: 'waits', args: [], answer: string},
 *   ExportScanFile: {lane: 'waits', args: [], answer: string},
 *   Download: {lane: 'slow', args: [kind: string], answer: DownloadRef},
 * }} Operations
 */

export {};
