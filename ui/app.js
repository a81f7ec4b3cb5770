// Entry module of the page. Until the staff screens arrive it only confirms the local server.
const status = document.getElementById('bootStatus');

async function showVersion() {
  try {
    const res = await fetch('/api/local/version');
    const info = await res.json();
    status.textContent = `v${info.version} (${info.os}) · ${info.hostname}`;
  } catch (err) {
    status.textContent = '로컬 서버에 연결할 수 없습니다.';
  }
}

showVersion();
