// The web page that the console opens for a browser sign-in ("/console/?liaison=…"). The
// service's site would sign the technician in there; here a seeded account is picked and
// the pairing code that the console shows is confirmed through /dev/desktop-login/approve.
// The page is fixed text: nothing of the request is written into it.
#include "devservice/ApiService.hpp"
#include "devservice/DevService.hpp"
#include "devservice/Http.hpp"

namespace aidra::devservice {

namespace {

std::string page() {
    std::string options;
    for (const char* email : {ApiService::kManagerEmail, ApiService::kTechnicianEmail, ApiService::kTOTPEmail})
        options += std::string("<option>") + email + "</option>";
    return R"(<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Aidra – connexion (service de développement)</title>
<style>body{font-family:sans-serif;max-width:36em;margin:3em auto;line-height:1.5}label{display:block;margin:1em 0}
input,select,button{font-size:1.1em}input{font-family:monospace;letter-spacing:.2em}</style></head>
<body><h1>Connexion à la console</h1>
<p>Service de développement : cette page tient lieu du site Aidra. Choisissez un compte de démonstration
(mot de passe « motdepasse », code à usage unique « 123456 ») et confirmez le code de liaison que la console affiche.</p>
<form id="form"><label>Code de liaison <input id="code" inputmode="numeric" autocomplete="off" maxlength="8" required></label>
<label>Compte <select id="email">)" +
           options + R"(</select></label><button>Confirmer</button></form>
<p id="result" role="status"></p>
<script>
const code = document.getElementById('code'), email = document.getElementById('email');
const result = document.getElementById('result');
fetch('/dev/desktop-login/pending').then(r => r.json()).then(j => {
  if (j.pending && j.pending.length === 1 && !code.value) code.value = j.pending[0].user_code;
});
document.getElementById('form').addEventListener('submit', async e => {
  e.preventDefault();
  const r = await fetch('/dev/desktop-login/approve', {method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({user_code: code.value.trim(), email: email.value})});
  result.textContent = r.status === 204 ? 'Confirmé : la console se connecte.' : 'Code inconnu, déjà utilisé ou expiré.';
});
</script></body></html>
)";
}

const DevServiceModule signInPageModule("sign-in page", [](DevService& service) {
    service.router().add(http::verb::get, "/console/", [](const RouteContext&) {
        Response response{http::status::ok, 11};
        response.set(http::field::content_type, "text/html; charset=utf-8");
        response.set(http::field::cache_control, "no-store");
        response.body() = page();
        response.prepare_payload();
        return response;
    });
});

}  // namespace

}  // namespace aidra::devservice
