; Synthetic 56303 firmware timing the frame syncs of ESSI0 as a program sees
; them: one slot a frame, no interrupts. After each frame it runs 48
; one-cycle instructions, then polls the status register with instructions
; of several cycles each until the next frame empties the transmit register.
; For each frame it stores the passes it polled in x:(r0) and the status it
; read in y:(r0), from $200 on. The ESSI registers sit at short peripheral
; addresses that a56 cannot encode; those moves are words.
	org	p:$0
	jmp	start
	org	p:$100
start	move	#>$000000,y0
	dc	$04C6D5		; movep y0,x:<<$ffffb5 (ESSI0 CRA: one slot a frame)
	move	#>$010000,y0
	dc	$04C6D6		; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0)
	move	#>$000200,r0
	move	#>$000000,r1
	move	#>$000100,x0
	clr	a
poll	move	(r1)+
	dc	$044FD7		; movep x:<<$ffffb7,b (SSISR)
	move	b1,x:$10
	jclr	#6,x:$10,poll	; TDE: the frame took the word
	dc	$04CEDC		; movep a,x:<<$ffffbc (TX0)
	move	b1,y:(r0)
	move	r1,x:(r0)+
	move	#>$000000,r1
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	nop
	jmp	poll
