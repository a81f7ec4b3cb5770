// A table cell, badge or menu title cut with an ellipsis shows its whole text on hover: the title is
// set the first time the pointer reaches it while its text does not fit.
const CUTTABLE = 'td, th, .badge, .line-nowrap, .menu-item-title';

/** @param {Event} event */
function titleIfCut(event) {
  const el = event.target instanceof Element ? /** @type {HTMLElement|null} */ (event.target.closest(CUTTABLE)) : null;
  if (!el || el.title) return;
  if (el.scrollWidth > el.clientWidth + 1) el.title = (el.textContent ?? '').trim();
}

export function initCutTextTitles() {
  document.addEventListener('mouseover', titleIfCut);
}
