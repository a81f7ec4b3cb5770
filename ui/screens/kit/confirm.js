// A confirmation asked inside the page (a modal dialog), for steps that cannot be taken back: the
// forced sell-out and the bulk order actions that close, cancel or restore orders.

/**
 * Asks a question when there is one (true at once when there is none).
 * @param {{text: string, confirmLabel: string}|null} question
 * @returns {Promise<boolean>}
 */
export function askFirst(question) {
  return question ? confirmInPage(question.text, question.confirmLabel) : Promise.resolve(true);
}

/**
 * Asks the question and resolves true only when the confirming button is pressed; Escape, the
 * cancel button or closing the dialog give false.
 * @param {string} text
 * @param {string} confirmLabel
 * @returns {Promise<boolean>}
 */
export function confirmInPage(text, confirmLabel) {
  const dialog = document.createElement('dialog');
  dialog.className = 'confirm-dialog glass-panel';
  dialog.setAttribute('aria-label', '확인');
  const message = document.createElement('p');
  message.className = 'confirm-text';
  message.textContent = text;
  const buttons = document.createElement('div');
  buttons.className = 'confirm-buttons';
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.className = 'btn';
  cancel.textContent = '취소';
  const ok = document.createElement('button');
  ok.type = 'button';
  ok.className = 'btn btn-danger';
  ok.textContent = confirmLabel;
  buttons.append(cancel, ok);
  dialog.append(message, buttons);
  document.body.appendChild(dialog);
  return new Promise((resolve) => {
    let answer = false;
    ok.addEventListener('click', () => {
      answer = true;
      dialog.close();
    });
    cancel.addEventListener('click', () => dialog.close());
    dialog.addEventListener('close', () => {
      dialog.remove();
      resolve(answer);
    });
    dialog.showModal();
    cancel.focus();
  });
}
