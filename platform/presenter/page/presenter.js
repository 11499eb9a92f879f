// Draws the screen snapshots the app sends and sends back what the person does. The app holds
// all the screens' logic; this page only draws views by their kind and reports touches and keys
// by view id. Nothing is fetched from anywhere but the app.
'use strict';

(() => {
  const screen = document.getElementById('screen');
  const windowLayer = document.getElementById('window-layer');
  const alertLayer = document.getElementById('alert-layer');
  const keys = document.getElementById('keys');
  const connection = document.getElementById('connection');

  let snapshot = null;
  const elements = new Map();        // view id -> element, for the views of the last snapshot
  const modelOffsets = new Map();    // table id -> the content offset the app last gave
  const images = new Map();          // image name -> {state: 'loading' | 'ok' | 'missing', url, width, height}
  let pressedId = 0;                 // the button or cell under the finger
  let swipedCell = 0;                // the cell showing its delete button

  // Inputs reach the app in the order the person made them: each waits for the one before.
  let inputs = Promise.resolve();
  function send(input) {
    const body = JSON.stringify(input);
    inputs = inputs
        .then(() => fetch('input', {method: 'POST', headers: {'Content-Type': 'application/json'}, body}))
        .catch(() => {});
  }

  // ---- images: the bundle's file where it has one, else a shape or the name ----

  function image(spec) {
    if (!spec || !spec.name) return null;
    let entry = images.get(spec.name);
    if (!entry) {
      entry = {state: 'loading'};
      images.set(spec.name, entry);
      loadImage(spec.name, entry);
    }
    return entry;
  }

  async function loadImage(name, entry) {
    const encoded = encodeURIComponent(name);
    try {
      const info = await fetch('image/' + encoded);
      if (!info.ok) throw new Error('no file');
      const {scale} = await info.json();
      const picture = new Image();
      picture.src = 'bundle/' + encoded;
      await picture.decode();
      Object.assign(entry, {state: 'ok', url: picture.src, width: picture.naturalWidth / scale,
                            height: picture.naturalHeight / scale});
    } catch (error) {
      entry.state = 'missing';
    }
    draw();
  }

  function shortName(name) {
    return name.replace(/^.*\//, '').replace(/(@2x)?\.(png|jpe?g|gif)$/i, '');
  }

  // Fills `el` with the image: the file, its fill colour, or (when `named`) the image's name.
  function paintImage(el, spec, named) {
    el.style.backgroundImage = '';
    el.style.backgroundColor = '';
    el.classList.remove('named', 'shape');
    el.textContent = '';
    if (!spec) return false;
    if (spec.fill) {
      el.style.backgroundColor = spec.fill;
      return true;
    }
    const entry = image(spec);
    if (entry && entry.state === 'ok') {
      el.style.backgroundImage = `url("${entry.url}")`;
      return true;
    }
    if (named && entry && entry.state === 'missing') {
      el.classList.add('named');
      el.textContent = shortName(spec.name);
    }
    return false;
  }

  // ---- the view tree ----

  function part(parent, key, tag = 'div', className = key) {
    parent.parts ||= {};
    let el = parent.parts[key];
    if (!el) {
      el = document.createElement(tag);
      el.className = className;
      parent.parts[key] = el;
    }
    return el;
  }

  function px(v) { return v + 'px'; }

  function place(el, frame) {
    el.style.left = px(frame[0]);
    el.style.top = px(frame[1]);
    el.style.width = px(frame[2]);
    el.style.height = px(frame[3]);
  }

  function drawBase(el, node) {
    place(el, node.frame);
    el.style.display = node.hidden ? 'none' : '';
    const alpha = node.alpha ?? 1;
    el.style.opacity = alpha === 1 ? '' : alpha;
    el.style.transform = node.scale && node.scale !== 1 ? `scale(${node.scale})` : '';
    el.style.backgroundColor = node.background || '';
    el.style.borderRadius = node.corner_radius ? px(node.corner_radius) : '';
    // Drawn inside the frame, as the layer's border is.
    el.style.boxShadow = node.border ? `inset 0 0 0 ${px(node.border.width)} ${node.border.color}` : '';
    el.style.overflow = node.clips ? 'hidden' : '';
    // Like the phone's hit test: a view that takes no touches, or can't be seen, passes them on.
    el.style.pointerEvents = node.touchable === false || alpha < 0.01 ? 'none' : '';
  }

  function fillText(el, text, font, color, alignment, lines) {
    el.classList.add('text');
    el.classList.toggle('one-line', lines === 1);
    el.classList.toggle('lines', lines !== 1);
    const span = part(el, 'span', 'span', '');
    span.textContent = text;
    span.style.webkitLineClamp = lines > 1 ? lines : '';
    el.style.fontSize = px(font.size);
    el.style.fontWeight = font.bold ? '700' : '';
    el.style.color = color || '';
    el.style.justifyContent = {left: 'flex-start', center: 'center', right: 'flex-end'}[alignment] || 'flex-start';
    el.style.textAlign = alignment || 'left';
    if (span.parentNode !== el) el.append(span);
  }

  // A part of a label's text in its own colour; the range counts UTF-16 units, as strings here do.
  function highlight(span, text, spec) {
    const [at, length] = spec.range;
    const mark = document.createElement('span');
    mark.style.color = spec.color;
    mark.textContent = text.slice(at, at + length);
    span.replaceChildren(text.slice(0, at), mark, text.slice(at + length));
  }

  const kinds = {
    Label(node, el) {
      const own = part(el, 'own', 'div', 'own');
      fillText(own, node.text, node.font, node.color, node.alignment, node.lines ?? 1);
      if (node.highlight) highlight(own.parts.span, node.text, node.highlight);
      return [own];
    },

    Button(node, el) {
      el.classList.toggle('disabled', node.enabled === false);
      const state = (node.id === pressedId && node.states.highlighted) || node.states.normal;
      const face = part(el, 'face', 'div', 'own face');
      const background = part(face, 'background');
      const picture = part(face, 'image');
      const title = part(face, 'title', 'span');
      const hasBackground = paintImage(background, state.background_image, false);
      background.classList.toggle('shape', !!state.background_image && !hasBackground && !node.background);
      const hasImage = paintImage(picture, state.image, true);
      const entry = state.image && image(state.image);
      picture.style.width = hasImage && entry && entry.width ? px(entry.width) : '';
      picture.style.height = hasImage && entry && entry.height ? px(entry.height) : '';
      picture.style.display = state.image ? '' : 'none';
      title.textContent = state.title;
      title.style.display = state.title ? '' : 'none';
      title.style.color = state.color;
      title.style.fontSize = px(node.font.size);
      face.style.justifyContent = {left: 'flex-start', center: 'center', right: 'flex-end'}[node.alignment];
      // An inset moves its part by half the difference of its opposite edges.
      for (const [child, insets] of [[title, node.title_insets], [picture, node.image_insets]]) {
        const [top, left, bottom, right] = insets || [0, 0, 0, 0];
        child.style.transform = insets ? `translate(${(left - right) / 2}px, ${(top - bottom) / 2}px)` : '';
      }
      face.replaceChildren(background, picture, title);
      return [face];
    },

    Switch(node, el) {
      el.classList.toggle('disabled', node.enabled === false);
      const own = part(el, 'own', 'div', 'own switch');
      own.classList.toggle('on', !!node.on);
      const knob = part(own, 'knob');
      if (knob.parentNode !== own) own.append(knob);
      return [own];
    },

    TextField(node, el) {
      const own = part(el, 'own', 'div', 'own field');
      const empty = node.text === '';
      fillText(own, empty ? node.placeholder : node.text, {size: 17}, '', 'left', 1);
      own.classList.toggle('placeholder', empty);
      own.classList.toggle('focused', !!node.focused);
      return [own];
    },

    TextView(node, el) {
      const own = part(el, 'own', 'div', 'own textview');
      fillText(own, node.text, {size: 15}, '', 'left', 0);
      own.classList.add('top');
      own.classList.toggle('focused', !!node.focused);
      return [own];
    },

    ImageView(node, el) {
      const own = part(el, 'own', 'div', 'own picture');
      paintImage(own, node.image, true);
      return [own];
    },

    ActivityIndicator(node, el) {
      const own = part(el, 'own', 'div', 'own');
      const spinner = part(own, 'spinner', 'div', 'spinner');
      const side = Math.min(node.frame[2], node.frame[3]);
      spinner.style.width = spinner.style.height = px(side);
      spinner.classList.toggle('gray', node.style === 'gray');
      spinner.style.display = node.animating ? '' : 'none';
      own.replaceChildren(spinner);
      return [own];
    },

    TableView(node, el) {
      el.classList.toggle('grouped', node.style === 'grouped');
      const scroller = part(el, 'scroller');
      const titles = node.sections.filter((s) => s.title).map((s) => {
        const bar = document.createElement('div');
        bar.className = 'section-title';
        bar.style.top = px(s.y);
        bar.style.height = px(s.height);
        bar.textContent = s.title;
        return bar;
      });
      el.childBox = scroller;
      el.ownInBox = titles;
      const parts = [scroller];
      if (node.index_titles) {
        const strip = part(el, 'index', 'div', 'index-strip');
        strip.replaceChildren(...node.index_titles.map((t) => Object.assign(document.createElement('span'), {textContent: t})));
        parts.push(strip);
      }
      followModelScroll(node, scroller);
      return parts;
    },

    TableViewCell(node, el, parent) {
      el.classList.toggle('selected', !!node.selected);
      el.classList.toggle('pressed', node.id === pressedId);
      el.classList.toggle('separator', parent && parent.separators !== false);
      const parts = [];
      if (node.accessory) {
        const mark = part(el, 'accessory', 'span', 'accessory ' + node.accessory);
        mark.textContent = node.accessory === 'checkmark' ? '✓' : '›';
        parts.push(mark);
      }
      if (node.id === swipedCell) {
        const button = part(el, 'delete', 'button', 'swipe-delete');
        button.textContent = '删除';
        button.dataset.deleteCell = node.id;
        parts.push(button);
      }
      return parts;
    },

    DatePicker(node, el) {
      const type = {date: 'date', time: 'time', datetime: 'datetime-local'}[node.mode];
      const input = part(el, 'input', 'input', 'own picker');
      if (input.type !== type) input.type = type;
      if (document.activeElement !== input) input.value = localText(node.date, node.mode);
      input.disabled = node.enabled === false;
      input.onchange = () => {
        const seconds = fromLocalText(input.value, node.mode, node.date);
        if (seconds !== null) send({op: 'pick_date', id: node.id, date: seconds});
      };
      return [input];
    },

    WebView(node, el) {
      const frame = part(el, 'frame', 'iframe', 'own web-page');
      // No scripts, forms or plugins, and an origin of its own: the page is only shown.
      frame.setAttribute('sandbox', '');
      if (frame.page !== node.page) {
        frame.page = node.page;
        frame.srcdoc = node.page;
      }
      return [frame];
    },

    NavigationBar(node, el) {
      el.style.background = node.bar_tint || node.tint || '';
      const parts = [];
      if (node.title && !(node.slots && node.slots.title)) {
        const title = part(el, 'title', 'div', 'own bar-title');
        title.textContent = node.title;
        title.style.color = node.bar_tint || node.tint ? '#fff' : '#000';
        parts.push(title);
      }
      return parts;
    },
  };

  function composerParts(node, el) {
    const own = part(el, 'composer', 'div', 'own composer');
    const header = document.createElement('header');
    const cancel = Object.assign(document.createElement('button'), {textContent: '取消'});
    const sendButton = Object.assign(document.createElement('button'), {textContent: '发送'});
    cancel.dataset.compose = 'cancelled';
    sendButton.dataset.compose = 'sent';
    cancel.dataset.composer = sendButton.dataset.composer = node.id;
    header.append(cancel, Object.assign(document.createElement('span'), {textContent: '新信息'}), sendButton);
    const to = Object.assign(document.createElement('div'), {className: 'to', textContent: '收件人：' + node.composer.recipients.join('，')});
    const body = Object.assign(document.createElement('div'), {className: 'body', textContent: node.composer.body});
    own.replaceChildren(header, to, body);
    return [own];
  }

  // Puts the wanted nodes into `box` in order, leaving nothing else in it.
  function arrange(box, wanted) {
    wanted.forEach((child, i) => {
      if (box.childNodes[i] !== child) box.insertBefore(child, box.childNodes[i] || null);
    });
    while (box.childNodes.length > wanted.length) box.lastChild.remove();
  }

  function render(node, parent, seen) {
    let el = elements.get(node.id);
    if (!el) {
      el = document.createElement('div');
      el.className = 'view k-' + node.kind;
      el.dataset.id = node.id;
      elements.set(node.id, el);
    }
    seen.add(node.id);
    el.node = node;
    el.childBox = el;
    el.ownInBox = [];
    drawBase(el, node);
    const drawKind = kinds[node.kind];
    let own = drawKind ? drawKind(node, el, parent) : [];
    if (node.composer) own = own.concat(composerParts(node, el));
    const children = (node.subviews || []).map((child) => render(child, node, seen));
    if (node.kind === 'NavigationBar') placeBarItems(node, children);
    if (el.childBox === el) {
      arrange(el, own.concat(children));
    } else {
      arrange(el, own);
      arrange(el.childBox, el.ownInBox.concat(children));
    }
    return el;
  }

  // The bar places its item's views as the phone does: left and right at the ends, the title in
  // the middle.
  function placeBarItems(node, children) {
    const slots = node.slots || {};
    const width = node.frame[2];
    const height = node.frame[3];
    for (const child of children) {
      const id = child.node.id;
      const [, , w, h] = child.node.frame;
      child.classList.toggle('slot-title', id === slots.title);
      if (id === slots.left) {
        child.style.left = px(5);
        child.style.top = px((height - h) / 2);
      } else if (id === slots.right) {
        child.style.left = px(width - 5 - w);
        child.style.top = px((height - h) / 2);
      } else if (id === slots.title) {
        child.style.left = '0px';
        child.style.width = px(width);
        child.style.top = '0px';
        child.style.height = px(height);
        const own = child.parts && child.parts.own;
        if (own) own.style.justifyContent = 'center';
      }
    }
  }

  // ---- scrolling: the app hears where a person's scroll came to rest; the app's own scrolls
  // (back to the top) move the page ----

  function followModelScroll(node, scroller) {
    const offset = node.content_offset ? node.content_offset[1] : 0;
    if (modelOffsets.get(node.id) !== offset) {
      modelOffsets.set(node.id, offset);
      if (Math.abs(scroller.scrollTop - offset) > 1) {
        // Once the content is in place; the scroll this makes is the app's, not the person's.
        requestAnimationFrame(() => {
          const before = scroller.scrollTop;
          scroller.scrollTop = offset;
          scroller.ignoreScroll = scroller.scrollTop !== before;
        });
      }
    }
    if (!scroller.onscroll) {
      scroller.onscroll = () => {
        clearTimeout(scroller.restTimer);
        scroller.restTimer = setTimeout(() => {
          if (scroller.ignoreScroll) {
            scroller.ignoreScroll = false;
            return;
          }
          const id = Number(scroller.parentNode.dataset.id);
          modelOffsets.set(id, Math.round(scroller.scrollTop));
          send({op: 'scroll_end', id, offset: Math.round(scroller.scrollTop)});
        }, 150);
      };
    }
  }

  // ---- dates in the browser's local time ----

  function two(n) { return String(n).padStart(2, '0'); }

  function localText(seconds, mode) {
    const d = new Date(seconds * 1000);
    const date = `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
    const time = `${two(d.getHours())}:${two(d.getMinutes())}`;
    return mode === 'date' ? date : mode === 'time' ? time : `${date}T${time}`;
  }

  function fromLocalText(text, mode, previousSeconds) {
    if (!text) return null;
    let d;
    if (mode === 'time') {
      d = new Date(previousSeconds * 1000);
      const [h, m] = text.split(':').map(Number);
      d.setHours(h, m, 0, 0);
    } else {
      d = new Date(mode === 'date' ? text + 'T00:00' : text);
      if (mode === 'date') {
        const old = new Date(previousSeconds * 1000);
        d.setHours(old.getHours(), old.getMinutes(), old.getSeconds());
      }
    }
    const seconds = Math.floor(d.getTime() / 1000);
    return Number.isFinite(seconds) ? seconds : null;
  }

  // ---- alerts and sheets: the newest alert on top, else the newest sheet ----

  function drawAlerts() {
    const alert = snapshot.alerts[snapshot.alerts.length - 1];
    const sheet = snapshot.sheets[snapshot.sheets.length - 1];
    if (alert) alertLayer.replaceChildren(overlay(alert, alertBox));
    else if (sheet) alertLayer.replaceChildren(overlay(sheet, sheetBox));
    else alertLayer.replaceChildren();
  }

  // The dimmed layer holding an alert or a sheet; made again only when what it shows changed.
  function overlay(spec, build) {
    const existing = alertLayer.firstChild;
    const key = JSON.stringify(spec);
    if (existing && existing.dataset.snapshot === key) return existing;
    const dim = document.createElement('div');
    dim.className = 'dim';
    dim.dataset.snapshot = key;
    dim.append(build(spec));
    return dim;
  }

  function alertBox(alert) {
    const box = document.createElement('div');
    box.className = 'alert';
    box.setAttribute('role', 'alertdialog');
    box.append(Object.assign(document.createElement('h2'), {textContent: alert.title}));
    if (alert.message) box.append(Object.assign(document.createElement('p'), {textContent: alert.message}));
    const buttons = document.createElement('div');
    buttons.className = 'buttons' + (alert.buttons.length === 2 ? ' pair' : '');
    alert.buttons.forEach((title, index) => {
      const button = Object.assign(document.createElement('button'), {textContent: title});
      if (index === alert.cancel) button.classList.add('cancel');
      button.dataset.alert = alert.id;
      button.dataset.index = index;
      buttons.append(button);
    });
    if (alert.buttons.length) box.append(buttons);
    return box;
  }

  function sheetBox(sheet) {
    const panel = document.createElement('div');
    panel.className = 'sheet' + (sheet.style === 'black' ? ' black' : '');
    const main = document.createElement('div');
    main.className = 'group';
    if (sheet.title) main.append(Object.assign(document.createElement('div'), {className: 'caption', textContent: sheet.title}));
    panel.append(main);
    sheet.buttons.forEach((title, index) => {
      const button = Object.assign(document.createElement('button'), {textContent: title});
      button.dataset.sheet = sheet.id;
      button.dataset.index = index;
      if (index === sheet.cancel) {
        button.classList.add('cancel');
        const group = document.createElement('div');
        group.className = 'group';
        group.append(button);
        panel.append(group);
      } else {
        main.append(button);
      }
    });
    return panel;
  }

  // ---- the keyboard: keys go to the field the app has focused ----

  function focusedNode(node) {
    if (node.hidden) return null;
    if (node.focused) return node;
    for (const child of node.subviews || []) {
      const found = focusedNode(child);
      if (found) return found;
    }
    return null;
  }

  function placeKeys() {
    const focused = snapshot.alerts.length || snapshot.sheets.length ? null : focusedNode(snapshot.window);
    const el = focused && focused.keyboard !== false ? elements.get(focused.id) : null;
    if (!el) {
      keys.style.display = 'none';
      keys.target = 0;
      if (document.activeElement === keys) keys.blur();
      return;
    }
    const box = el.getBoundingClientRect();
    const origin = screen.getBoundingClientRect();
    Object.assign(keys.style, {display: 'block', left: px(box.left - origin.left), top: px(box.top - origin.top),
                               width: px(box.width), height: px(box.height)});
    const type = focused.secure ? 'password' : 'text';
    if (keys.type !== type) keys.type = type;
    keys.target = focused.id;
    if (document.activeElement !== keys) keys.focus({preventScroll: true});
  }

  function sendTyped(text) {
    if (text && keys.target) send({op: 'insert', id: keys.target, text});
  }

  keys.addEventListener('input', (event) => {
    if (event.isComposing) return;
    sendTyped(keys.value);
    keys.value = '';
  });
  // One commit of an input method is one change of the field.
  keys.addEventListener('compositionend', (event) => {
    sendTyped(event.data);
    keys.value = '';
  });
  keys.addEventListener('keydown', (event) => {
    if (event.isComposing || !keys.target) return;
    if (event.key === 'Backspace' && keys.value === '') {
      event.preventDefault();
      send({op: 'delete_backward', id: keys.target});
    } else if (event.key === 'Enter') {
      event.preventDefault();
      send({op: 'return', id: keys.target});
    }
  });

  // ---- touches ----

  let press = null;  // {id, x, y, held, cell}

  function viewAt(target) {
    const el = target.closest && target.closest('[data-id]');
    return el && screen.contains(el) ? el : null;
  }

  function pressable(el) {
    for (let v = el; v && v.dataset && v.dataset.id; v = v.parentElement.closest('[data-id]')) {
      if (v.node.kind === 'Button' || v.node.kind === 'TableViewCell') return v;
    }
    return null;
  }

  function cellOf(el) {
    const cell = el.closest('.k-TableViewCell');
    return cell ? Number(cell.dataset.id) : 0;
  }

  function buttonAction(target) {
    const data = target.closest && target.closest('button') ? target.closest('button').dataset : null;
    if (!data) return false;
    if (data.alert) send({op: 'alert_button', id: Number(data.alert), index: Number(data.index)});
    else if (data.sheet) send({op: 'sheet_button', id: Number(data.sheet), index: Number(data.index)});
    else if (data.deleteCell) send({op: 'swipe_delete', id: Number(data.deleteCell)});
    else if (data.composer) send({op: 'compose_finish', id: Number(data.composer), result: data.compose});
    else return false;
    swipedCell = 0;
    return true;
  }

  screen.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || event.target === keys) return;
    const el = viewAt(event.target);
    if (!el || event.target.closest('button, input, iframe')) return;
    const id = Number(el.dataset.id);
    const held = el.node.long_press ? id : 0;
    press = {id, x: event.clientX, y: event.clientY, held, cell: cellOf(el)};
    const shown = pressable(el);
    pressedId = shown ? Number(shown.dataset.id) : 0;
    if (held) send({op: 'press_begin', id: held});
    if (snapshot) draw();
  });

  screen.addEventListener('pointermove', (event) => {
    if (!press || !press.cell) return;
    const dx = event.clientX - press.x;
    if (dx < -40 && Math.abs(event.clientY - press.y) < 20) {
      swipedCell = press.cell;
      if (press.held) send({op: 'press_end', id: press.held});
      press = null;
      pressedId = 0;
      draw();
    }
  });

  function endPress(event, cancelled) {
    if (!press) return;
    const moved = Math.hypot(event.clientX - press.x, event.clientY - press.y) > 10;
    const {id, held} = press;
    press = null;
    pressedId = 0;
    if (held) send({op: 'press_end', id: held});
    else if (!cancelled && !moved) {
      swipedCell = 0;
      send({op: 'touch', id});
    }
    if (snapshot) draw();
  }

  screen.addEventListener('pointerup', (event) => endPress(event, false));
  screen.addEventListener('pointercancel', (event) => endPress(event, true));
  screen.addEventListener('click', (event) => {
    if (buttonAction(event.target)) event.preventDefault();
  });

  document.addEventListener('visibilitychange', () => {
    send({op: 'application_state', state: document.hidden ? 'background' : 'active'});
  });

  // ---- drawing and the stream of snapshots ----

  function draw() {
    if (!snapshot) return;
    screen.style.width = px(snapshot.screen.width);
    screen.style.height = px(snapshot.screen.height);
    const seen = new Set();
    const root = render(snapshot.window, null, seen);
    arrange(windowLayer, [root]);
    for (const id of [...elements.keys()]) if (!seen.has(id)) elements.delete(id);
    for (const id of [...modelOffsets.keys()]) if (!seen.has(id)) modelOffsets.delete(id);
    document.getElementById('activity').classList.toggle('on', snapshot.application.network_activity);
    drawAlerts();
    placeKeys();
  }

  function tick() {
    const now = new Date();
    document.getElementById('clock').textContent = `${two(now.getHours())}:${two(now.getMinutes())}`;
  }
  tick();
  setInterval(tick, 10000);

  // Screens that no menu of the app opens, offered below the phone.
  function offerShortcuts() {
    const nav = document.getElementById('shortcuts');
    fetch('shortcuts').then((reply) => reply.json()).then((labels) => {
      labels.forEach((label, index) => {
        const button = document.createElement('button');
        button.textContent = label;
        button.addEventListener('click', () => {
          inputs = inputs.then(() => fetch('shortcut/' + index, {method: 'POST'})).catch(() => {});
        });
        nav.append(button);
      });
    }).catch(() => {});
  }
  offerShortcuts();

  // The app refuses a page beyond its few at once; a closed stream is tried again.
  function connect() {
    const events = new EventSource('events');
    events.onopen = () => {
      connection.textContent = '已连接';
      connection.classList.remove('lost');
    };
    events.onerror = () => {
      connection.textContent = '与软电话的连接已断开';
      connection.classList.add('lost');
      if (events.readyState === EventSource.CLOSED) setTimeout(connect, 2000);
    };
    events.onmessage = (event) => {
      snapshot = JSON.parse(event.data);
      draw();
    };
  }
  connect();
})();
