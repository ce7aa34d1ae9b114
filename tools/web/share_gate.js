// The grown-up gate in front of the share page (linked into selkora.js with
// --pre-js). Young children play this game, so a plain tap never leaves it:
// the share page opens only after a sum is answered on a keypad. The game
// calls Module.selkoraAskGrownUp(url, title) when its share button is pressed.
(function () {
  var gate = null;

  function el(tag, css, text) {
    var e = document.createElement(tag);
    if (css) e.style.cssText = css;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function close() {
    if (gate) gate.remove();
    gate = null;
  }

  function ask(url, title) {
    if (gate) return;
    // 10..19 plus 2..9: a two-digit answer, which a small child tapping at
    // random hits about once in a hundred tries.
    var a = 10 + Math.floor(Math.random() * 10), b = 2 + Math.floor(Math.random() * 8);
    var answer = '';
    gate = el('div', 'position:fixed;inset:0;z-index:10;display:flex;align-items:center;justify-content:center;' +
      'background:rgba(0,0,0,0.6);font:18px sans-serif;touch-action:manipulation;user-select:none');
    gate.id = 'grown-up-gate';
    var box = el('div', 'background:#fff;color:#222;border-radius:12px;padding:16px;width:min(320px,86vw);text-align:center');
    box.appendChild(el('div', 'font-weight:bold;margin-bottom:4px', title || 'Share'));
    var sum = el('div', 'margin-bottom:8px', 'For grown-ups: what is ' + a + ' + ' + b + '?');
    sum.id = 'grown-up-sum';
    box.appendChild(sum);
    var shown = el('div', 'font-size:28px;min-height:36px;border-bottom:2px solid #888;margin:0 auto 10px;width:5em');
    shown.id = 'grown-up-answer';
    box.appendChild(shown);
    var keys = el('div', 'display:grid;grid-template-columns:repeat(3,1fr);gap:6px');
    function key(label, onPress, id) {
      var k = el('button', 'font-size:22px;padding:10px 0;border-radius:8px;border:1px solid #aaa;background:#f4f4f4', label);
      if (id) k.id = id;
      k.addEventListener('click', onPress);
      keys.appendChild(k);
    }
    [1, 2, 3, 4, 5, 6, 7, 8, 9].forEach(function (d) {
      key(String(d), function () { if (answer.length < 2) answer += d; shown.textContent = answer; }, 'grown-up-key-' + d);
    });
    key('\u232b', function () { answer = answer.slice(0, -1); shown.textContent = answer; }, 'grown-up-back');
    key('0', function () { if (answer.length < 2) answer += '0'; shown.textContent = answer; }, 'grown-up-key-0');
    key('OK', function () {
      if (Number(answer) === a + b) {
        close();
        window.open(url, '_blank', 'noopener');
      } else {
        // A wrong answer closes the gate: a child tapping at random gets no second go at the same sum.
        close();
      }
    }, 'grown-up-ok');
    box.appendChild(keys);
    var cancel = el('button', 'margin-top:10px;font-size:16px;padding:6px 18px;border-radius:8px;border:1px solid #aaa;background:#fff', 'Cancel');
    cancel.id = 'grown-up-cancel';
    cancel.addEventListener('click', close);
    box.appendChild(cancel);
    gate.appendChild(box);
    document.body.appendChild(gate);
  }

  Module['selkoraAskGrownUp'] = ask;
})();
