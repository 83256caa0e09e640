// The page of merivo-host --serve: draws what the host publishes (the open
// dialog with every item at its rectangle, the question waiting for an
// answer, the menu, the transcript) and sends the person's clicks, typing and
// choices back as requests, one at a time and in order. The host turns each
// into the session command a script would give, so nothing here decides what
// a click does: the page always shows the state the host answered with.
'use strict';

const token = document.querySelector('meta[name="merivo-token"]').content;
const tabId = (() => {
  let id = sessionStorage.getItem('merivo-tab');
  if (!id) {
    id = crypto.randomUUID();
    sessionStorage.setItem('merivo-tab', id);
  }
  return id;
})();

const POLL_MS = 1500;
let state = null;
let queue = Promise.resolve();
let inFlight = 0;
let keyBeforeQuestion = null;

const $ = (id) => document.getElementById(id);

function el(tag, attrs = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key === 'style') Object.assign(node.style, value);
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of [].concat(children)) if (child) node.append(child);
  return node;
}

function px(n) { return `${n}px`; }

// ---- Requests --------------------------------------------------------------------

async function call(method, path, body) {
  const headers = { 'X-Merivo-Token': token, 'X-Merivo-Tab': tabId };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  let response;
  try {
    response = await fetch(path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  } catch (e) {
    return { ok: false, status: 0, error: 'the host does not answer (has merivo-host ended?)' };
  }
  let data = {};
  try { data = await response.json(); } catch (e) { data = { error: `the host answered ${response.status}` }; }
  return {
    ok: response.ok, status: response.status, error: data.error, state: data.state, otherTab: !!data.otherTab,
    downloads: data.downloads,
  };
}

function handle(result) {
  if (result.state) render(result.state);
  if (result.ok) {
    hideNotice();
    hideError();
  } else if (result.otherTab) {
    showOtherTab(result.error);
  } else {
    showError(result.error || `the host answered ${result.status}`);
  }
  return result;
}

// Requests go one after the other: a field's change reaches the host before
// the click that followed it.
function send(path, body) {
  setInFlight(inFlight + 1);
  const done = queue.then(() => call('POST', path, body)).then(handle).finally(() => setInFlight(inFlight - 1));
  queue = done.catch(() => {});
  return done;
}

// The body's data-pending counts the requests not yet answered (a test
// waits for 0), data-version is the version of the state shown.
function setInFlight(n) {
  inFlight = n;
  document.body.classList.toggle('busy', n > 0);
  document.body.dataset.pending = String(n);
}

function dialogEvent(event, fields) {
  const dialog = state && state.dialog;
  return send('/api/event', Object.assign({ event, dialog: dialog ? dialog.id : undefined }, fields));
}

async function poll() {
  if (inFlight === 0 && !(state && state.ended)) {
    const result = await call('GET', '/api/state');
    // A request answered while the poll was on its way showed a newer state.
    if (result.state && (!state || result.state.version > state.version)) render(result.state);
    if (result.otherTab) showOtherTab(result.error);
    else if (!result.ok) showError(result.error);
    else if ($('notice').dataset.kind === 'other-tab') hideNotice();
  }
  if (!(state && state.ended)) setTimeout(poll, POLL_MS);
}

// ---- Messages ----------------------------------------------------------------------

function showError(text) {
  $('error-text').textContent = text;
  $('error').hidden = false;
}

function hideError() { $('error').hidden = true; }

function showNotice(kind, text, buttons) {
  const box = $('notice');
  box.dataset.kind = kind;
  $('notice-text').textContent = text;
  $('notice-buttons').replaceChildren(...buttons);
  box.hidden = false;
}

function hideNotice() {
  if ($('notice').dataset.kind === 'ended') return;
  $('notice').hidden = true;
  $('notice').dataset.kind = '';
}

function showOtherTab(text) {
  showNotice('other-tab', text, [el('button', {
    id: 'take-over', type: 'button', text: 'Take the session over in this tab',
    onclick: () => send('/api/take-over', {}),
  })]);
}

// ---- The host bar and the state panel ---------------------------------------------------

function renderHost(host, ended) {
  const menu = $('menu');
  menu.replaceChildren();
  if (host && host.menu) {
    menu.append(el('span', { class: 'menu-title', text: host.menu.title }));
    for (const item of host.menu.items) {
      menu.append(el('button', {
        type: 'button', class: item.checked ? 'menu-item checked' : 'menu-item',
        'data-menu-item': item.number, 'aria-pressed': item.checked ? 'true' : 'false',
        disabled: ended || (state && state.dialog) ? true : undefined,
        text: (item.checked ? '✓ ' : '') + item.text,
        onclick: () => send('/api/menu', { item: item.number }),
      }));
    }
  }
  const canCall = !ended && host && host.service && host.service.enabled !== 'off' && !(state && state.dialog);
  $('service-call').disabled = !canCall;
  $('end-session').disabled = !!ended;

  const panel = $('host-state');
  panel.replaceChildren();
  if (!host) return;
  const modeNames = { 0: 'none', 1: 'cost (menu item 1)', 2: 'AVA (menu item 2)' };
  const rows = [
    ['Working mode', host.mode === null ? 'both items checked' : modeNames[host.mode] || String(host.mode)],
    [`Service ${host.service.id}`, host.service.enabled],
  ];
  const list = el('dl');
  for (const [term, value] of rows) list.append(el('dt', { text: term }), el('dd', { text: value }));
  if (host.lastService) {
    list.append(el('dt', { text: 'Last service call' }),
      el('dd', { id: 'service-result', text: host.lastService.resultText }),
      el('dt', { text: 'Returned name' }),
      el('dd', { id: 'returned-name', class: 'returned', text: host.lastService.text }));
  }
  panel.append(list);
}

function renderTranscript(lines) {
  const pre = $('transcript');
  const atEnd = pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 4;
  pre.textContent = lines.join('\n');
  if (atEnd) pre.scrollTop = pre.scrollHeight;
}

// ---- The dialog ---------------------------------------------------------------------------

function place(node, rect, origin = [0, 0]) {
  const [left, top, right, bottom] = rect;
  Object.assign(node.style, {
    left: px(left - origin[0]), top: px(top - origin[1]),
    width: px(Math.max(0, right - left)), height: px(Math.max(0, bottom - top)),
  });
  return node;
}

function glyph(icon) {
  return el('span', { class: 'glyph', title: icon.name || `icon ${icon.id}`, 'data-icon': icon.id, text: icon.glyph });
}

function textField(item) {
  const input = el('input', { type: 'text', value: item.text, 'aria-label': `item ${item.number}` });
  input.value = item.text;
  input.addEventListener('change', () => dialogEvent('set-text', { item: item.number, text: input.value }));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') { input.value = item.text; input.blur(); }
  });
  return input;
}

function popup(item) {
  const select = el('select', { 'aria-label': `item ${item.number}`, disabled: item.popup.entries.length === 0 });
  item.popup.entries.forEach((text, i) => {
    select.append(el('option', { value: i + 1, text, selected: i + 1 === item.popup.selected }));
  });
  if (item.popup.selected === 0) select.selectedIndex = -1;
  select.addEventListener('change', () => dialogEvent('set-value', { item: item.number, value: Number(select.value) }));
  return select;
}

function iconPopup(item) {
  const { entries, selected } = item.iconPopup;
  const select = el('select', { 'aria-label': `item ${item.number}`, disabled: entries.length === 0 });
  entries.forEach((entry, i) => {
    let label = entry.text;
    if (entry.kind === 'separator') label = '────────';
    // An icon entry shows its glyph; its name is the tooltip.
    if (entry.kind === 'icon') label = entry.icon.glyph;
    select.append(el('option', {
      value: entry.value, text: label, 'data-kind': entry.kind,
      title: entry.kind === 'icon' ? entry.icon.name : undefined,
      disabled: entry.kind === 'separator' || entry.kind === 'greyed', selected: i + 1 === selected,
    }));
  });
  if (selected === 0) select.selectedIndex = -1;
  const chosen = entries[selected - 1];
  if (chosen && chosen.kind === 'icon') select.title = chosen.icon.name;
  select.addEventListener('change', () => dialogEvent('set-value', { item: item.number, value: Number(select.value) }));
  return select;
}

function listBox(item, editors) {
  const { rows, tabs, rowHeight } = item.list;
  const [left, top, right] = item.rect;
  const columns = tabs.length ? tabs : [[0, right - left]];
  const content = el('div', { class: 'list-content', style: { height: px(rows.length * rowHeight) } });
  rows.forEach((row, i) => {
    const number = i + 1;
    const line = el('div', {
      class: `row${row.selected ? ' selected' : ''}${row.style & 0x20 ? ' emphasised' : ''}`,
      'data-row': number, style: { top: px(i * rowHeight), height: px(rowHeight) },
      onclick: () => dialogEvent('click-row', { item: item.number, row: number }),
    });
    columns.forEach(([begin, end], c) => {
      const cell = row.cells[c];
      const span = el('span', {
        class: 'cell', 'data-column': c + 1, style: { left: px(begin), width: px(Math.max(0, end - begin)) },
      });
      if (cell && cell.icon) span.append(glyph(cell.icon));
      if (cell && cell.text) span.append(document.createTextNode(cell.text));
      line.append(span);
    });
    content.append(line);
  });
  // The items placed over the list's columns sit in the list, so that they
  // scroll with its rows; at scroll 0 they are at their own rectangles.
  for (const editor of editors) content.append(editor.node);
  // Tab reaches the list; the arrow keys, Home and End click the row a
  // person would click next.
  const box = el('div', {
    class: 'list-box', tabindex: item.enabled ? 0 : undefined, role: 'listbox', 'aria-label': `list ${item.number}`,
  }, [content]);
  box.addEventListener('keydown', (e) => {
    if (e.target !== box || rows.length === 0) return;
    const current = rows.findIndex((row) => row.selected) + 1;
    const next = { ArrowDown: Math.min(rows.length, current + 1), ArrowUp: Math.max(1, current - 1),
      Home: 1, End: rows.length }[e.key];
    if (next === undefined) return;
    e.preventDefault();
    if (next !== current) dialogEvent('click-row', { item: item.number, row: next });
  });
  return box;
}

function itemNode(item) {
  const disabled = !item.enabled;
  const number = item.number;
  switch (item.kind) {
    case 'button':
      return el('button', {
        type: 'button', disabled, text: item.text, onclick: () => dialogEvent('click', { item: number }),
      });
    case 'checkbox':
    case 'radio': {
      const box = el('input', { type: item.kind, disabled, checked: item.value !== 0 });
      box.checked = item.value !== 0;
      box.addEventListener('click', (e) => {
        e.preventDefault();
        dialogEvent('click', { item: number });
      });
      return el('label', {}, [box, document.createTextNode(` ${item.text}`)]);
    }
    case 'edit':
    case 'real':
    case 'integer': {
      const input = textField(item);
      input.disabled = disabled;
      return input;
    }
    case 'popup': {
      const select = popup(item);
      if (disabled) select.disabled = true;
      return select;
    }
    case 'iconpopup': {
      const select = iconPopup(item);
      if (disabled) select.disabled = true;
      return select;
    }
    case 'frame':
      return el('span', { class: 'frame-title', text: item.text });
    default:
      return document.createTextNode(item.text);
  }
}

function renderDialog(dialog) {
  const area = $('dialog-area');
  area.replaceChildren();
  $('idle').hidden = !!dialog;
  const open = state.open || [];
  $('open-dialogs').textContent = open.length > 1
    ? `Open dialogs, the innermost last: ${open.map((d) => `${d.id} ${d.title}`).join(' › ')}` : '';
  if (!dialog) return;

  const body = el('div', {
    class: 'dialog-body', id: 'dialog-body', style: { width: px(dialog.width), height: px(dialog.height) },
  });
  const lists = new Map();
  const editors = new Map();
  for (const item of dialog.items) {
    if (!item.shown) continue;
    const status = item.number === 3 && dialog.status !== undefined;
    const wrapper = el('div', {
      class: `item kind-${item.kind}${item.enabled ? '' : ' disabled'}${status ? ' status' : ''}`,
      'data-item': item.number, 'data-kind': item.kind,
    }, [itemNode(item)]);
    if (item.over) {
      const listItem = dialog.items[item.over.list - 1];
      place(wrapper, item.rect, listItem.rect);
      if (!editors.has(item.over.list)) editors.set(item.over.list, []);
      editors.get(item.over.list).push({ node: wrapper });
    } else {
      place(wrapper, item.rect);
      if (item.kind === 'list') lists.set(item.number, { wrapper, item });
      body.append(wrapper);
    }
  }
  for (const [number, { wrapper, item }] of lists) {
    wrapper.append(listBox(item, editors.get(number) || []));
    editors.delete(number);
  }
  // An editor over a list that is not shown is not shown either.

  const box = el('div', { class: 'dialog', id: `dialog-${dialog.id}`, 'data-dialog': dialog.id }, [
    el('div', { class: 'title-bar' }, [
      el('span', { class: 'title', text: `${dialog.title}` }),
      el('span', { class: 'dialog-id', text: `dialog ${dialog.id}` }),
      el('button', {
        type: 'button', class: 'close-box', 'aria-label': 'Close box', title: 'Close box (Escape)',
        onclick: () => dialogEvent('close', {}),
      }, '×'),
    ]),
    body,
  ]);
  area.append(box);
}

// ---- Focus across redraws ---------------------------------------------------------------
// Each state redraws the dialog and the menu: what had the keyboard's focus
// gets it back in the new drawing, as the same item of the same dialog.

function focusKey(node) {
  if (!node || node === document.body) return null;
  const menuItem = node.closest('[data-menu-item]');
  if (menuItem) return { menu: menuItem.dataset.menuItem };
  const item = node.closest('#dialog-area [data-item]');
  if (item) {
    const dialog = node.closest('[data-dialog]');
    return { dialog: dialog && dialog.dataset.dialog, item: item.dataset.item };
  }
  const closeBox = node.closest('#dialog-area .close-box');
  if (closeBox) return { dialog: closeBox.closest('[data-dialog]').dataset.dialog };
  return null;
}

function focusTarget(key) {
  if (key.menu) return document.querySelector(`[data-menu-item="${key.menu}"]`);
  const box = document.querySelector(`#dialog-area [data-dialog="${key.dialog}"]`);
  if (!box) return null;
  if (key.item === undefined) return box.querySelector('.close-box');
  const wrapper = box.querySelector(`[data-item="${key.item}"]`);
  if (!wrapper) return null;
  return wrapper.querySelector(':scope > .list-box, :scope > button, :scope > input, :scope > select, :scope > label > input');
}

function restoreFocus(key) {
  const now = document.activeElement;
  const lost = !now || now === document.body || !now.isConnected || now.closest('[hidden]');
  if (!key || !lost) return;
  const target = focusTarget(key);
  if (target && !target.disabled) target.focus();
}

// ---- Questions: alerts, open-file and folder dialogs ---------------------------------------

function pathChooser(question, verb) {
  const input = el('input', { id: 'answer-path', type: 'text', list: 'answer-candidates', 'aria-label': 'Path' });
  const options = el('datalist', { id: 'answer-candidates' },
    question.candidates.map((path) => el('option', { value: path })));
  const picks = el('ul', { class: 'candidates' }, question.candidates.map((path) => el('li', {}, [
    el('button', {
      type: 'button', class: 'candidate', 'data-path': path, text: path,
      onclick: () => { input.value = path; input.focus(); },
    }),
  ])));
  const buttons = [
    el('button', {
      type: 'button', id: 'answer-choose', text: verb,
      onclick: () => send('/api/answer', { path: input.value.trim() }),
    }),
    el('button', {
      type: 'button', id: 'answer-cancel', text: 'Cancel', onclick: () => send('/api/answer', { cancel: true }),
    }),
  ];
  input.addEventListener('keydown', (e) => { if (e.key === 'Enter') buttons[0].click(); });
  return { body: [input, options, picks], buttons };
}

function renderQuestion(question) {
  const modal = $('modal');
  if (!question) {
    modal.hidden = true;
    return;
  }
  let title = '';
  let body = [];
  let buttons = [];
  if (question.kind === 'alert') {
    title = `Alert ${question.id}`;
    body = [el('p', { class: 'alert-text', text: question.text })];
    buttons = question.buttons.map((text, i) => el('button', {
      type: 'button', 'data-button': i + 1, text, onclick: () => send('/api/answer', { button: i + 1 }),
      class: i + 1 === question.defaultButton ? 'default' : undefined,
    }));
  } else if (question.kind === 'file') {
    title = question.title || 'Open a file';
    const types = question.types.map((t) => `${t.description} (*.${t.extension})`).join(', ');
    const chooser = pathChooser(question, 'Open');
    const where = 'within the project folder, relative to it';
    body = [el('p', { text: `A file of the types ${types}, ${where}:` }), ...chooser.body];
    buttons = chooser.buttons;
  } else {
    title = 'Choose a folder';
    const chooser = pathChooser(question, 'Choose');
    const preset = question.preset ? ` (preset: ${question.preset})` : '';
    body = [el('p', { text: `A folder within the project folder, relative to it${preset}:` }), ...chooser.body];
    buttons = chooser.buttons;
  }
  const same = modal.dataset.question === JSON.stringify(question) && !modal.hidden;
  if (same) return;  // keeps what is typed
  modal.dataset.question = JSON.stringify(question);
  $('modal-title').textContent = title;
  $('modal-body').replaceChildren(...body);
  $('modal-buttons').replaceChildren(...buttons);
  modal.dataset.kind = question.kind;
  modal.hidden = false;
  // An alert starts on its default button; a file or folder question on its
  // path.
  const first = question.kind === 'alert'
    ? modal.querySelector(`[data-button="${question.defaultButton}"]`) : modal.querySelector('input, button');
  if (first) first.focus();
}

// While a question waits, the keyboard stays in it: Tab goes round its
// controls, and Escape gives an alert's cancel button (a file or folder
// question its Cancel).
$('modal').addEventListener('keydown', (e) => {
  const question = state && state.question;
  if (!question || $('modal').hidden) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    if (question.kind === 'alert') send('/api/answer', { button: question.cancelButton });
    else send('/api/answer', { cancel: true });
  } else if (e.key === 'Tab') {
    const stops = [...$('modal').querySelectorAll('input, button')].filter((n) => !n.disabled);
    if (stops.length === 0) return;
    const at = stops.indexOf(document.activeElement);
    const next = e.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : (at + 1) % stops.length;
    e.preventDefault();
    stops[next].focus();
  }
});
// Focus that leaves an open question (a click outside it) is brought back.
document.addEventListener('focusin', (e) => {
  const modal = $('modal');
  if (!modal.hidden && !modal.contains(e.target)) {
    const first = modal.querySelector('.default, input, button');
    if (first) first.focus();
  }
});

// ---- Downloads: the link report's files in the data folders ---------------------------------

async function refreshDownloads() {
  const result = await call('GET', '/api/files');
  if (!result.ok) return;
  const list = $('download-list');
  list.replaceChildren();
  for (const folder of result.downloads || []) {
    for (const name of folder.files) {
      const href = `/files/${folder.side}/${encodeURIComponent(name)}?token=${encodeURIComponent(token)}`;
      list.append(el('li', {}, [el('a', { href, download: name, 'data-file': name, text: name }),
        document.createTextNode(` (${folder.label})`)]));
    }
  }
  $('downloads').hidden = list.childElementCount === 0;
}

// ---- Everything -----------------------------------------------------------------------------

function render(next) {
  const changed = !state || state.version !== next.version;
  const asked = !!(state && state.question);
  const key = focusKey(document.activeElement);
  // What had the focus when a question came gets it back once it is answered.
  if (next.question && !asked) keyBeforeQuestion = key;
  state = next;
  document.body.dataset.waiting = next.waiting;
  document.body.dataset.version = String(next.version);
  renderHost(next.host, next.ended);
  renderDialog(next.dialog);
  renderQuestion(next.question);
  renderTranscript(next.transcript || []);
  if (!next.question) restoreFocus(asked ? keyBeforeQuestion : key);
  if (changed && !next.ended) refreshDownloads();
  if (next.ended) {
    showNotice('ended', `The session has ended (merivo-host exit ${next.exitCode}). `
      + 'Start merivo-host --serve again for a new one.', []);
  }
}

$('service-form').addEventListener('submit', (e) => {
  e.preventDefault();
  const kind = Number($('service-kind').value);
  send('/api/service', { kind: Number.isInteger(kind) ? kind : -1, text: $('service-text').value });
});
$('end-session').addEventListener('click', () => send('/api/end', {}));
$('error-close').addEventListener('click', hideError);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && state && state.dialog && !state.question && !e.target.closest('input, select')) {
    dialogEvent('close', {});
  }
});

poll();
