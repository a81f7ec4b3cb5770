// Holds a login submit that comes before the page's modules have wired the form. This module has no
// imports, so it runs as soon as it arrives, well before the rest; a submit made until the login
// handler takes over is kept and handed to it (the form's dialog method already keeps the browser
// from sending the form itself), so a fast typist's Enter is neither lost nor a page reload.

let handed = false;
let held = false;

document.getElementById('clientLoginForm')?.addEventListener('submit', (event) => {
  if (handed) return;
  event.preventDefault();
  held = true;
});
// Says from when a submit is held (the browser tests hold one back here).
document.documentElement.dataset.loginGuard = 'on';

/**
 * The login handler takes over the form; a submit held until now is passed on at once.
 * @param {() => void} submit
 */
export function handOverLoginForm(submit) {
  handed = true;
  if (!held) return;
  held = false;
  submit();
}
