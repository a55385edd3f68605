// @ts-check
// The records the back end sends and takes, as the page reads them: each field is the JSON key the
// back end writes. Lists that are absent or empty come as null.

/**
 * What the back end holds and how it runs (Info).
 * @typedef {{Version: string, Elevated: boolean, StartPath: string, Platform: string,
 *   Browser: boolean, Scanning: boolean, HasResult: boolean, ChildRows: number, MaxPaths: number,
 *   OldCategories: string[], OldAge: number, AgeLabels: string[]}} AppInfo
 */

/**
 * The choices of one scan (StartScan); a field left out is false.
 * @typedef {{Owners?: boolean, Dupes?: boolean, Remember?: boolean, Exclude?: string[]}} ScanChoice
 */

/**
 * A search (Find): Text is required, the others narrow it when given.
 * @typedef {{Text: string, Category?: string | null, MinSize?: number | null, Before?: number | null}} FindQuery
 */

/**
 * A row of the folder tree: a folder, the files of a folder, or the folders after a page.
 * @typedef {{ID: number, Kind: 'folder' | 'files' | 'more', Name: string, Path: string,
 *   Size: number, Alloc: number, Files: number, Dirs: number, Newest: number, Skipped: string,
 *   HasKids: boolean, HasPrev: boolean, PrevSize: number, PrevAlloc: number, IsFile: boolean,
 *   Offset?: number}} NodeView
 */

/**
 * A file of a folder, of the largest files or of a search: the columns of a folder row, then
 * what only a file has. A folder found by a search has the folder row's fields and its Folder.
 * @typedef {{ID: number, Kind: 'file' | 'folder', Name: string, Path: string, Size: number,
 *   Alloc: number, Files: number, Dirs: number, Newest: number, Skipped: string, HasKids: boolean,
 *   HasPrev: boolean, PrevSize: number, PrevAlloc: number, IsFile: boolean, Folder: number,
 *   Category?: string, Link?: boolean, HardLink?: boolean, CloudOnly?: boolean, Owner?: string}} FileRow
 */

/**
 * What a search found: the count and size of every match, the largest rows.
 * @typedef {{Count: number, Size: number, Rows: FileRow[] | null}} Found
 */

/**
 * A file of the kept list of largest files (a result that kept no file names).
 * @typedef {{Path: string, Size: number, Alloc: number, Modified: number, IsFile: boolean}} FileInfo
 */

/** @typedef {{Files: number, Size: number}} Count */

/**
 * The current result: its root row and what the scan says about itself.
 * @typedef {{Root: NodeView, RootPath: string, FileSystem: string, HardLinkCheck: boolean,
 *   FastScan: boolean, Elevated: boolean, Cancelled: boolean, ElapsedMs: number, Finished: string,
 *   CloudOnly: Count | null, HardLinks: Count | null, Links: number, ErrorCount: number,
 *   Errors: ScanError[] | null, HasOwners: boolean, HasDupes: boolean, HasFiles: boolean,
 *   DupWasted: number, ScanFile: string}} Summary
 */

/** @typedef {{Path: string, Err: string}} ScanError */

/**
 * A running scan's progress (the "progress" event); Phase is "duplicates" while files are compared.
 * @typedef {{Files: number, Dirs: number, Bytes: number, Errors: number, Current: string,
 *   ElapsedMs: number, Live: {Name: string, Size: number, Files: number}[] | null, Phase: string,
 *   HashDone: number, HashTotal: number}} Progress
 */

/**
 * A box of the treemap: a folder with the boxes in it, a folder's own files, or the smaller items
 * taken together.
 * @typedef {{ID: number, Kind: 'folder' | 'files' | 'other', Name: string, Path: string,
 *   Size: number, Alloc: number, Files: number, ParentID: number, Kids?: MapNode[],
 *   Trail?: {ID: number, Name: string}[]}} MapNode
 */

/** @typedef {{Category: string, Files: number, Size: number, Alloc: number, Largest: number}} CatStat */
/** @typedef {{Ext: string, Category: string, Files: number, Size: number, Alloc: number, Largest: number}} ExtStat */
/** @typedef {{Label: string, Files: number, Size: number, Alloc: number}} AgeBucket */
/** @typedef {{Owner: string, SID: string, Files: number, Size: number, Alloc: number}} OwnerStat */
/** @typedef {{Category: string, Age: AgeBucket[]}} CatAge */

/**
 * Files with the same contents, the first groups of them, and the totals of all.
 * @typedef {{Groups: DupGroup[] | null, Wasted: number, Files: number, Checked: number,
 *   Skipped: number}} DupResult
 * @typedef {{Size: number, Files: string[] | null, IsFile: boolean}} DupGroup
 */

/**
 * A place where space can usually be freed.
 * @typedef {{ID: string, Title: string, Why: string, How: string, Size: number, Alloc: number,
 *   Files: number, Places: number, Paths: string[] | null, IsFile: boolean[] | null}} Suggestion
 */

/** @typedef {{ID: string, When: string, Size: number, Alloc: number, Files: number}} SnapInfo */
/** @typedef {{Path: string, Label: string, Type: string, Total: number, Free: number}} Drive */
/** @typedef {{ID: string, Name: string}} DownloadRef */

export {};
