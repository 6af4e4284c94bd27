// The upload page: lists the files (GET /files), downloads (GET /files/NAME), uploads with a
// progress display (multipart POST /files, field "newfile") and deletes (POST /files/NAME with
// _method=delete).
"use strict";

// Reads the list text: [{'name':'NAME', 'id':N},...]. Quotes inside a name arrive as \' and
// nothing else is escaped, so a name ends at the quote that is followed by ", 'id':".
// Returns the names in order, or null when the text does not have that form.
function parseFileList(text) {
  var names = [];
  var i = 0;
  function expect(token) {
    if (text.substr(i, token.length) !== token) return false;
    i += token.length;
    return true;
  }
  if (!expect("[")) return null;
  if (expect("]")) return i === text.length ? names : null;
  for (;;) {
    if (!expect("{'name':'")) return null;
    var end = -1;
    for (var j = i; j < text.length; j++) {
      if (text.charAt(j) === "'" && /^', 'id':\d+\}/.test(text.substr(j, 40))) {
        end = j;
        break;
      }
    }
    if (end < 0) return null;
    names.push(text.substring(i, end).split("\\'").join("'"));
    i = end;
    if (!expect("', 'id':")) return null;
    while (i < text.length && text.charAt(i) >= "0" && text.charAt(i) <= "9") i++;
    if (!expect("}")) return null;
    if (expect("]")) return i === text.length ? names : null;
    if (!expect(",")) return null;
  }
}

function showMessage(text) {
  document.getElementById("message").textContent = text;
}

function fileLink(name) {
  return "/files/" + encodeURIComponent(name);
}

function renderList(names) {
  var list = document.getElementById("file-list");
  while (list.firstChild) list.removeChild(list.firstChild);
  document.getElementById("empty").hidden = names.length > 0;
  names.forEach(function (name) {
    var row = document.createElement("tr");
    row.className = "file";
    row.setAttribute("data-name", name);
    var nameCell = document.createElement("td");
    var link = document.createElement("a");
    link.className = "download";
    link.href = fileLink(name);
    link.setAttribute("download", name);
    link.textContent = name;
    nameCell.appendChild(link);
    var actions = document.createElement("td");
    actions.className = "actions";
    var del = document.createElement("button");
    del.className = "delete";
    del.type = "button";
    del.textContent = "Delete";
    del.addEventListener("click", function () { deleteFile(name); });
    actions.appendChild(del);
    row.appendChild(nameCell);
    row.appendChild(actions);
    list.appendChild(row);
  });
}

function loadList() {
  var xhr = new XMLHttpRequest();
  xhr.open("GET", "/files");
  xhr.onload = function () {
    var names = xhr.status === 200 ? parseFileList(xhr.responseText) : null;
    if (names === null) {
      showMessage("The file list could not be read.");
      return;
    }
    renderList(names);
    document.body.setAttribute("data-list-loaded", String(Date.now()));
  };
  xhr.onerror = function () { showMessage("The file list could not be loaded."); };
  xhr.send();
}

function deleteFile(name) {
  if (!window.confirm("Delete " + name + "?")) return;
  var xhr = new XMLHttpRequest();
  xhr.open("POST", fileLink(name));
  xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  xhr.onloadend = loadList;
  xhr.send("_method=delete");
}

function setProgress(fraction) {
  var percent = (fraction * 100).toFixed(2) + "%";
  document.getElementById("progress-bar").value = fraction * 100;
  document.getElementById("progress-text").textContent = percent;
}

function upload(event) {
  event.preventDefault();
  var input = document.getElementById("newfile");
  if (!input.files.length) {
    showMessage("Choose a file first.");
    return;
  }
  var file = input.files[0];
  var data = new FormData();
  data.append("newfile", file, file.name);
  var button = document.getElementById("upload-button");
  button.disabled = true;
  showMessage("");
  document.getElementById("progress-name").textContent = file.name;
  document.getElementById("progress").hidden = false;
  setProgress(0);
  var xhr = new XMLHttpRequest();
  xhr.open("POST", "/files");
  xhr.upload.onprogress = function (e) {
    if (e.lengthComputable && e.total > 0) setProgress(e.loaded / e.total);
  };
  xhr.onload = function () {
    // A stored file is redirected to the page (200 after the redirect); any other status says
    // why the file was not stored.
    if (xhr.status !== 200) {
      showMessage(file.name + " was not uploaded: " + (xhr.responseText || xhr.statusText));
      return;
    }
    setProgress(1);
    input.value = "";
  };
  xhr.onerror = function () { showMessage("The upload of " + file.name + " failed."); };
  xhr.onloadend = function () {
    button.disabled = false;
    loadList();
  };
  xhr.send(data);
}

document.getElementById("upload-form").addEventListener("submit", upload);
loadList();
